// CRC-32 (the IEEE 802.3 / zip checksum) of a flash image, so what a printer assembled can be
// compared with the image a firmware file holds.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

// Continues a CRC-32 over more bytes; start with crc32Update(0, first bytes).
uint32_t crc32Update(uint32_t crc, QByteArrayView bytes);

inline uint32_t Crc32(QByteArrayView bytes) {
    return crc32Update(0, bytes);
}

// Eight upper-case hex digits, as reports show a CRC-32.
QString crc32Text(uint32_t crc);
