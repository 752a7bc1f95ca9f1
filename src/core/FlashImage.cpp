/*
 * Gathers writes into segments that neither overlap nor touch, held by start address, then sums
 * their sizes and chains one CRC-32 through them. Because of that rule, write needs to look at
 * just one segment before its address.
 */
#include "core/FlashImage.h"

#include "core/Crc32.h"

#include <iterator>

void FlashImage::write(uint64_t address, QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    const uint64_t end = address + bytes.size();

    // The segment to grow: one that begins at or before the address and reaches it, or a new one.
    auto base = segments_.upper_bound(address);
    // A segment of 10h bytes at 100h reaches a write at 110h and grows; a write at 111h starts its
    // own.
    if (base != segments_.begin() &&
        std::prev(base)->first + std::prev(base)->second.size() >= address)
        base = std::prev(base);
    else
        base = segments_.emplace(address, QByteArray()).first;
    QByteArray& held = base->second;

    // Absorb every later segment that the new bytes reach or touch.
    for (auto next = std::next(base); next != segments_.end() && next->first <= end;) {
        const qsizetype offset = static_cast<qsizetype>(next->first - base->first);
        // Bytes the resize leaves unset lie inside the new range, so the last replace fills them.
        if (held.size() < offset + next->second.size())
            held.resize(offset + next->second.size());
        held.replace(offset, next->second.size(), next->second);
        next = segments_.erase(next);
    }

    const qsizetype offset = static_cast<qsizetype>(address - base->first);
    if (held.size() < offset + bytes.size())
        held.resize(offset + bytes.size());
    // The new bytes go in after the absorbed ones, so the later write wins.
    held.replace(offset, bytes.size(), bytes.toByteArray());
}

QList<FlashSegment> FlashImage::segments() const {
    QList<FlashSegment> out;
    for (const auto& [address, bytes] : segments_)
        out.append({address, bytes});
    return out;
}

qsizetype segmentsSize(const QList<FlashSegment>& segments) {
    qsizetype total = 0;
    for (const FlashSegment& s : segments)
        total += s.bytes.size();
    return total;
}

uint32_t segmentsCrc32(const QList<FlashSegment>& segments) {
    uint32_t crc = 0;
    for (const FlashSegment& s : segments)
        crc = crc32Update(crc, s.bytes);
    return crc;
}
