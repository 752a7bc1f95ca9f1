/*
 * Builds a repeatable pseudo-random image, takes its CRC-32, and writes the same bytes out as
 * S-record lines.
 */
#include "sim/SampleFirmware.h"

#include "core/Crc32.h"
#include "core/SRecord.h"

namespace {
constexpr int BytesPerRecord = 32;
} // namespace

SampleFirmware makeSampleFirmware(int imageSize, uint32_t address) {
    SampleFirmware firmware;
    firmware.address = address;
    firmware.image.resize(imageSize);
    // The seed must not be zero, since xorshift would then yield only zeros.
    uint32_t state = 0x2545F491; // xorshift32: the same bytes on every machine and run
    for (char& b : firmware.image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<char>(state >> 24);
    }
    firmware.crc32 = Crc32(firmware.image);

    const QByteArray lineEnd("\r\n");
    firmware.text = makeSRecord('0', 0, "VANTELLO SAMPLE") + lineEnd;
    // The last record takes what is left: 70 bytes make records of 32, 32 and 6.
    for (int offset = 0; offset < imageSize; offset += BytesPerRecord)
        firmware.text +=
            makeSRecord('2', address + offset,
                        QByteArrayView(firmware.image)
                            .sliced(offset, qMin(BytesPerRecord, imageSize - offset))) +
            lineEnd;
    firmware.text += makeSRecord('8', address, {}) + lineEnd;
    return firmware;
}
