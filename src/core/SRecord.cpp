/*
 * Reads and writes single S-record lines. parseSRecord checks a line from the outside in: first
 * its characters, then the count against the decoded length, then the checksum, and only then does
 * it take the fields apart. Each check relies on those before it, so their order matters.
 * makeSRecord builds the same layout from the same address sizes and checksum.
 */
#include "core/SRecord.h"

#include "core/HexPayload.h"

namespace {
QString hex2(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QChar('0')).toUpper();
}

SRecordCheck refused(const QString& reason) {
    return {false, {}, reason};
}
} // namespace

int sRecordAddressSize(char type) {
    switch (type) {
    case '0':
    case '1':
    case '5':
    case '9':
        return 2;
    case '2':
    case '6':
    case '8':
        return 3;
    case '3':
    case '7':
        return 4;
    default:
        return 0;
    }
}

bool isDataRecord(char type) {
    return type == '1' || type == '2' || type == '3';
}

bool isTerminationRecord(char type) {
    return type == '7' || type == '8' || type == '9';
}

bool isCountRecord(char type) {
    return type == '5' || type == '6';
}

uint8_t sRecordChecksum(QByteArrayView bytes) {
    unsigned sum = 0;
    for (char b : bytes)
        sum += static_cast<uint8_t>(b);
    // For S9030000FC the bytes 03 00 00 add up to 03, whose complement is FC.
    return static_cast<uint8_t>(~sum & 0xFF);
}

SRecordCheck parseSRecord(QByteArrayView line) {
    if (line.isEmpty())
        return refused(QStringLiteral("empty line"));
    if (line[0] != 'S')
        return refused(QStringLiteral("does not begin with S"));
    if (line.size() < 2)
        return refused(QStringLiteral("no record type"));
    const char type = line[1];
    const int addressSize = sRecordAddressSize(type);
    if (addressSize == 0)
        return refused(QStringLiteral("unsupported record type S%1").arg(QChar::fromLatin1(type)));

    const QByteArrayView digits = line.sliced(2);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Columns count from 1 and the digits start at the third character, so index 0 is reported
        // as column 3.
        if (hexDigitValue(static_cast<uint8_t>(digits[i])) < 0)
            return refused(QStringLiteral("not a hex digit at column %1").arg(i + 3));
    }
    if (digits.size() % 2 != 0)
        return refused(QStringLiteral("odd number of hex digits"));
    // An empty string has an even length and passes the test above; without this one, bytes[0]
    // below would have nothing to read.
    if (digits.isEmpty())
        return refused(QStringLiteral("no record length"));

    const QByteArray bytes = decodePairs(QString::fromLatin1(digits));
    const int count = static_cast<uint8_t>(bytes[0]);
    // The count byte does not count itself: S9030000FC decodes to four bytes and its count is 3.
    const qsizetype following = bytes.size() - 1;
    if (count != following)
        return refused(QStringLiteral("record length %1 does not match the %2 bytes that follow")
                           .arg(hex2(count))
                           .arg(following));
    // The smallest record holds the address and the checksum, 3 bytes for S1. A shorter one would
    // let the address loop below read past the end.
    if (count < addressSize + 1)
        return refused(QStringLiteral("record length %1 too short for an S%2 record")
                           .arg(hex2(count), QChar::fromLatin1(type)));
    const uint8_t expected = sRecordChecksum(QByteArrayView(bytes).first(bytes.size() - 1));
    const uint8_t given = static_cast<uint8_t>(bytes.back());
    if (given != expected)
        return refused(QStringLiteral("checksum %1, expected %2").arg(hex2(given), hex2(expected)));

    SRecord record;
    record.type = type;
    // The address is sent high byte first, so each step shifts the earlier bytes up: 12 34 becomes
    // 1234h.
    for (int i = 0; i < addressSize; ++i)
        record.address = (record.address << 8) | static_cast<uint8_t>(bytes[1 + i]);
    record.data = bytes.mid(1 + addressSize, count - addressSize - 1);
    return {true, record, {}};
}

QByteArray makeSRecord(char type, uint32_t address, QByteArrayView data) {
    const int addressSize = sRecordAddressSize(type);
    QByteArray bytes;
    // The count covers address, data and checksum: 16 data bytes in an S1 record give 2 + 16 + 1 =
    // 19, written 13.
    bytes.append(static_cast<char>(addressSize + data.size() + 1));
    for (int i = addressSize - 1; i >= 0; --i)
        bytes.append(static_cast<char>((address >> (8 * i)) & 0xFF));
    bytes.append(data);
    // Computed last, as it covers the count, address and data already in the buffer.
    bytes.append(static_cast<char>(sRecordChecksum(bytes)));
    return QByteArray("S") + type + bytes.toHex().toUpper();
}
