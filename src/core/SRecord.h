// One Motorola S-record line, checked field by field as the printer takes it in flash-loading
// mode: the record, or the reason the line is refused. Also builds records.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

struct SRecord {
    char type = 0; // '0' to '9' but '4'
    uint32_t address = 0;
    QByteArray data;
};

struct SRecordCheck {
    bool accepted = false;
    SRecord record;
    QString reason; // why the line was refused; empty when accepted
};

// The longest line an S-record can have: "S", type, count and 255 bytes as hex digits.
inline constexpr int SRecordMaxLength = 2 + 2 * 256;

// Checks one line (without its line end): type S0-S3, S5-S9, hex digits only, an even
// number of them, the count byte equal to the bytes that follow, room for the address, and
// the checksum.
SRecordCheck parseSRecord(QByteArrayView line);

// Bytes of the address field for a record type; 0 for a type the printer does not take.
int sRecordAddressSize(char type);
bool isDataRecord(char type);        // S1, S2, S3: bytes for the flash
bool isTerminationRecord(char type); // S7, S8, S9: the end of a load
bool isCountRecord(char type);       // S5, S6: the number of data records before it

// Ones' complement of the low byte of the sum of count, address and data bytes.
uint8_t sRecordChecksum(QByteArrayView bytes);

// The text of a record (upper-case digits, no line end); data must fit the 255-byte count.
QByteArray makeSRecord(char type, uint32_t address, QByteArrayView data);
