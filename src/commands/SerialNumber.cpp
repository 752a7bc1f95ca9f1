#include "commands/SerialNumber.h"

#include "core/HexPayload.h"
#include "core/Numbers.h"

namespace {
const QString HeaderRecord = QStringLiteral("S00E000052202020202020204D4F54CF");
const QString EndRecord = QStringLiteral("S804050000F6");
const QString NumberAddress = QStringLiteral("0FFFD0");

// Only a to z are raised: a wider upper-casing can turn one character into two ("ß" into
// "SS") or move it out of the 8-bit range, and the record's count would no longer match.
QString asciiUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QString hexByte(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}
} // namespace

QString Default_Serial_No(const QDate& today) {
    static const QString monthChars = QStringLiteral("123456789XYZ");
    return QStringLiteral("%1").arg(today.year() % 100, 2, 10, QLatin1Char('0')) +
           monthChars.at(today.month() - 1) + QStringLiteral("0001");
}

QString Next_Serial_No(const QString& text) {
    const QString number = text.trimmed();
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

QString Get_CheckSUM(const QString& hexPairs) {
    int sum = 0;
    for (char byte : decodePairs(hexPairs))
        sum += static_cast<unsigned char>(byte);
    return hexByte(255 - sum % 256);
}

QString serialNoImage(const QString& serialNo) {
    const QString number = stampedNumber(serialNo);
    const QString body =
        hexByte(static_cast<int>(number.size()) + 4) + NumberAddress + Str_To_Hex(number);
    const QString dataRecord = QStringLiteral("S2") + body + Get_CheckSUM(body);
    return HeaderRecord + '\n' + dataRecord + '\n' + EndRecord + '\n';
}

QByteArray serialNoPayload(const QString& serialNo) {
    return serialNoImage(serialNo).toLatin1();
}

QRegularExpression serialNoPattern() {
    return QRegularExpression(QStringLiteral("^[\\x{20}-\\x{7E}]{0,10}$"));
}

bool isSerialNumber(const QString& number) {
    return serialNoPattern().match(number).hasMatch() && trimBlanks(number).size() >= 7;
}

QString stampedNumber(const QString& serialNo) {
    return asciiUpper(serialNo.trimmed());
}

void SerialNumberStage::Load_Serial_No(const QString& serialNo, bool serialNoOnly) {
    events_.stageStarted(LoadStage::SerialNo);
    if (!serialNoOnly) {
        // The firmware stage has just run: put the printer back into flash mode.
        if (window_)
            window_->setProgressCaption(QStringLiteral("Load S/No."));
        pacer_.pumpEvents();
        pacer_.Wait_Time(7000);
        link_.Send_Command(QStringLiteral("4352"));
        pacer_.Wait_Time(5000);
        link_.Send_Command(QStringLiteral("4C50"));
        pacer_.Wait_Time(3000);
    }

    const QString number = serialNo.trimmed();
    const QByteArray payload = serialNoPayload(number);
    const qint64 confirmedBefore = link_.confirmedBytes();
    link_.sendDispatch(payload);

    events_.progressChanged(100);
    if (window_)
        window_->setProgressCaption(QStringLiteral("100%"));
    pacer_.pumpEvents();
    pacer_.Wait_Time(3000);
    // A printer whose input buffer is still full has not taken the image yet: the close that
    // follows would throw the unacknowledged bytes away, so wait for its last byte as the NV
    // clear does (at once when it took them within the 3000 ms).
    link_.drainPort();
    const bool taken = link_.confirmedBytes() - confirmedBefore >= payload.size();
    events_.serialNoSent(stampedNumber(number), taken);
    events_.stageEnded(LoadStage::SerialNo, taken);

    if (window_)
        window_->setSerialNoText(Next_Serial_No(number));
    pacer_.pumpEvents();
}
