// Sample firmware for demonstrations and end-to-end tests: a generated image and its
// S-record text, with the image's CRC-32 to compare with what the printer assembled.
#pragma once

#include <QByteArray>

#include <cstdint>

struct SampleFirmware {
    uint32_t address = 0;
    QByteArray image;
    uint32_t crc32 = 0; // of image
    // An S0 header, S2 records of 32 bytes, an S8 end record; every line ends in CR LF.
    QByteArray text;
};

// The largest image that ends below the serial-number area at 0FFFD0h when it starts at 0.
inline constexpr int SampleFirmwareMaxSize = 0x0FFFD0;

// imageSize bytes of reproducible pseudo-random data from address on; address + imageSize
// must not pass 0FFFD0h. The text is about 2.44 bytes per image byte: 16384 bytes give a
// file of 39,992 bytes.
SampleFirmware makeSampleFirmware(int imageSize, uint32_t address = 0);
