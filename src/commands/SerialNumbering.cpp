#include "commands/SerialNumbering.h"

#include "core/Numbers.h"

namespace {
// Only a to z are raised: a wider upper-casing can turn one character into two ("ß" into
// "SS") or move it out of the 8-bit range, and the record's count would no longer match.
QString asciiUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}
} // namespace

QString Default_Serial_No(const QDate& today) {
    static const QString monthChars = QStringLiteral("123456789XYZ");
    return QStringLiteral("%1").arg(today.year() % 100, 2, 10, QLatin1Char('0')) +
           monthChars.at(today.month() - 1) + QStringLiteral("0001");
}

QString Next_Serial_No(const QString& text) {
    const QString number = trimBlanks(text);
    const QString counter = number.right(4);
    int value = 0;
    for (QChar c : counter) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    const QString next = QString::number(value + 1 + 10000).right(4);
    return number.left(qMax(0, number.size() - 4)) + next;
}

QString stampedNumber(const QString& serialNo) {
    return asciiUpper(trimBlanks(serialNo));
}

QRegularExpression serialNoPattern() {
    return QRegularExpression(QStringLiteral("^[\\x{20}-\\x{7E}]{0,10}$"));
}

bool isSerialNumber(const QString& number) {
    return serialNoPattern().match(number).hasMatch() && trimBlanks(number).size() >= 7;
}
