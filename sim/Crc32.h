// CRC-32 (the IEEE 802.3 / zip checksum) of the simulated printer's flash image, so a test
// can compare what the printer assembled with the image a firmware file was made from.
#pragma once

#include <QByteArrayView>

#include <cstdint>

// Continues a CRC-32 over more bytes; start with crc32Update(0, first bytes).
uint32_t crc32Update(uint32_t crc, QByteArrayView bytes);

inline uint32_t Crc32(QByteArrayView bytes) {
    return crc32Update(0, bytes);
}
