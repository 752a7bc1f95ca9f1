#include "core/HexPayload.h"

namespace {
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return 0;
}
} // namespace

QString Str_To_Hex(const QString& text) {
    return QString::fromLatin1(text.toLatin1().toHex().toUpper());
}

QByteArray decodePairs(const QString& payload) {
    const qsizetype count = payload.size() / 2;
    QByteArray bytes(count, '\0');
    for (qsizetype i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(hexDigit(payload[2 * i]) * 16 + hexDigit(payload[2 * i + 1]));
    return bytes;
}
