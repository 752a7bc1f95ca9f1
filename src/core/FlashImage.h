// A flash image: the bytes written by data records, kept as contiguous segments by address,
// so a report can show what a load leaves where.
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

    // The runs of bytes held, in address order.
    QList<FlashSegment> segments() const;

private:
    std::map<uint64_t, QByteArray> segments_; // start address -> bytes
};

// The bytes the segments hold, and their CRC-32 taken over the segments in address order,
// gaps left out.
qsizetype segmentsSize(const QList<FlashSegment>& segments);
uint32_t segmentsCrc32(const QList<FlashSegment>& segments);
