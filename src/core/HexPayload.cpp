/*
 * Converts text to upper-case hex and digit pairs back to bytes.
 */
#include "core/HexPayload.h"

namespace {
// A character that is no hex digit counts as 0 in the pair rule.
int pairDigit(QChar c) {
    // The -1 for a non-digit would spoil the sum; "G1" gives 01h.
    return qMax(0, hexDigitValue(c.unicode()));
}
} // namespace

int hexDigitValue(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QString Str_To_Hex(const QString& text) {
    return QString::fromLatin1(text.toLatin1().toHex().toUpper());
}

QByteArray decodePairs(const QString& payload) {
    // An odd last character is dropped: "4A5" gives the single byte 4Ah.
    const qsizetype count = payload.size() / 2;
    QByteArray bytes(count, '\0');
    for (qsizetype i = 0; i < count; ++i)
        bytes[i] =
            static_cast<char>(pairDigit(payload[2 * i]) * 16 + pairDigit(payload[2 * i + 1]));
    return bytes;
}
