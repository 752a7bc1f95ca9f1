#include "commands/SerialNumber.h"

#include "core/HexPayload.h"
#include "core/Numbers.h"

namespace {
const QString HeaderRecord = QStringLiteral("S00E000052202020202020204D4F54CF");
const QString EndRecord = QStringLiteral("S804050000F6");
const QString NumberAddress = QStringLiteral("0FFFD0");

QString hexByte(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}
} // namespace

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

void SerialNumberStage::Load_Serial_No(const QString& serialNo, bool serialNoOnly) {
    events_.stageStarted(LoadStage::SerialNo);
    if (!serialNoOnly) {
        // The firmware stage has just run: put the printer back into flash mode.
        if (window_)
            window_->showProgressText(QStringLiteral("Load S/No."));
        pacer_.pumpEvents();
        pacer_.Wait_Time(7000);
        link_.Send_Command(QStringLiteral("4352"));
        pacer_.Wait_Time(5000);
        link_.Send_Command(QStringLiteral("4C50"));
        pacer_.Wait_Time(3000);
    }

    const QString number = trimBlanks(serialNo);
    const QByteArray payload = serialNoPayload(number);
    const qint64 confirmedBefore = link_.confirmedBytes();
    link_.sendDispatch(payload);

    events_.progressChanged(100);
    if (window_)
        window_->showProgressText(QStringLiteral("100%"));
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
        window_->showNextSerialNo(Next_Serial_No(number));
    pacer_.pumpEvents();
}
