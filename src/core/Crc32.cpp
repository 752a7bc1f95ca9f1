/*
 * Works a byte at a time through a table built at compile time.
 */
#include "core/Crc32.h"

#include <array>

namespace {
// Reflected polynomial EDB88320h, one entry per byte value.
constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto Table = makeTable();
} // namespace

uint32_t crc32Update(uint32_t crc, QByteArrayView bytes) {
    // The CRC handed between calls is the inverted, finished value; undoing that here makes chunks
    // give the same result as one run.
    uint32_t c = ~crc;
    for (char b : bytes)
        c = Table[(c ^ static_cast<uint8_t>(b)) & 0xFF] ^ (c >> 8);
    return ~c;
}

QString crc32Text(uint32_t crc) {
    return QStringLiteral("%1").arg(crc, 8, 16, QChar('0')).toUpper();
}
