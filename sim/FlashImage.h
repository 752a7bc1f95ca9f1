// The simulated printer's flash memory: bytes written by data records, kept as contiguous
// segments by address, with the size and CRC-32 that show whether a load arrived intact.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <map>

struct FlashSegment {
    uint64_t address = 0;
    QByteArray bytes;
};

class FlashImage {
public:
    // Writes bytes at an address; later writes replace earlier bytes, touching runs join.
    void write(uint64_t address, QByteArrayView bytes);
    // Bytes held, in all segments.
    qsizetype size() const;
    // CRC-32 of all segments' bytes joined in address order (gaps left out).
    uint32_t crc32() const;
    QList<FlashSegment> segments() const;

private:
    std::map<uint64_t, QByteArray> segments_; // start address -> bytes
};
