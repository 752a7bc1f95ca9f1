#include "core/LoadSequence.h"

#include "core/FirmwareLineReader.h"
#include "core/HexPayload.h"
#include "core/Numbers.h"

#include <algorithm>

QString Firmware_Line_Payload(const QString& line, bool addCR) {
    return Str_To_Hex(line) + (addCR ? QStringLiteral("0D0A") : QStringLiteral("0A"));
}

QString Load_Time_Caption(long long seconds) {
    return QStringLiteral("Time: ") + Signed_Text(seconds / 60) + QStringLiteral("m") +
           Signed_Text(seconds % 60) + QStringLiteral("sec.");
}

void LoadSequence::lockWindow() {
    view_.setStartEnabled(false);
    view_.setMenusEnabled(false);
    view_.setLoadTimeVisible(false);
    view_.setLoadTimeCaption(QString());
    view_.setSerialNoControlsEnabled(false);
    link_.shared().State.Busy = FlagSet;
    pointer_.showHourglass();
}

void LoadSequence::unlockWindow() {
    view_.setStartEnabled(true);
    view_.setNowLoadingVisible(false);
    view_.setProgressVisible(false);
    pointer_.showDefault();
    link_.shared().State.Busy = FlagClear;
    view_.setMenusEnabled(true);
    view_.setStartVisible(true);
    view_.setLoadTimeVisible(true);
    view_.setSerialNoControlsEnabled(true);
}

bool LoadSequence::replyCheckPasses() {
    Shared& shared = link_.shared();
    if (shared.Setting.Interface != InterfaceSerial || !isSet(shared.Setting.COMResponse))
        return true;
    ReplyOperations* replies = link_.replyOperations();
    bool ok = false;
    if (replies && replies->countWaiting() > 0) {
        const QByteArray reply = replies->readWaiting();
        ok = !reply.isEmpty() && static_cast<unsigned char>(reply[0]) == 0x41;
    }
    if (!ok) {
        shared.State.ErrFlag = FlagSet;
        messages_.show(QStringLiteral("There is no response from printer."),
                       QStringLiteral("Communication ERROR!!"), MessageIcon::Warning);
    }
    return ok;
}

void LoadSequence::CmdStart_Click() {
    Shared& shared = link_.shared();
    Pacer& pacer = link_.pacer();
    lockWindow();

    bool serialNoRejected = false;
    if (view_.addSerialNoTicked() && view_.serialNoText().trimmed().size() < 7) {
        messages_.show(QStringLiteral("Serial number Error!! (6 columns or less)"),
                       QStringLiteral("S/No. ERROR!!"), MessageIcon::Information);
        serialNoRejected = true;
    }

    // Opened in every case, so a failed open reports itself after the serial-number message.
    const bool opened = link_.Open_Port();
    if (!serialNoRejected && opened) {
        link_.Send_Command(QStringLiteral("4352"));
        pacer.Wait_Time(5000);
        const bool crReplied = replyCheckPasses();
        if (crReplied && !isSet(shared.State.ErrFlag)) {
            if (shared.Setting.Interface == InterfaceSerial && link_.replyOperations())
                link_.replyOperations()->discardWaiting();
            bool lpFailed = false;
            if (link_.Check_Ready()) {
                link_.Send_Command(QStringLiteral("4C50"));
                lpFailed = isSet(shared.State.ErrFlag);
                pacer.Wait_Time(3000);
            }
            const bool lpReplied = replyCheckPasses();
            if (!lpFailed && lpReplied && link_.Check_Ready()) {
                view_.setStartVisible(false);
                view_.setNowLoadingVisible(true);
                view_.setProgressCaption(QStringLiteral("0%"));
                view_.setProgressValue(0);
                view_.setProgressVisible(true);
                pacer.Wait_Time(2000);
                if (!view_.loadOnlySerialNoMarked())
                    Load_Firmware();
                if (view_.serialNoText().trimmed().size() > 6 && view_.addSerialNoTicked() &&
                    serialNoStage_)
                    serialNoStage_->Load_Serial_No();
            }
        }
    }

    link_.Close_Port();
    unlockWindow();
}

void LoadSequence::Load_Firmware() {
    Shared& shared = link_.shared();
    Pacer& pacer = link_.pacer();
    Clock& clock = pacer.clock();

    const double startTime = Round_Half_Even(clock.seconds());
    qint32 runningCount = 0;
    int percentage = 0;

    FirmwareLineReader reader(shared.State.FirmwarePath);
    bool readFailed = !reader.open();
    while (!readFailed && !reader.atEnd() && !isSet(shared.State.ErrFlag)) {
        const QString line = reader.readLine();
        if (reader.failed())
            break;
        runningCount += static_cast<qint32>(line.size()) + 2;
        if (runningCount > shared.State.BlockSize) {
            runningCount -= shared.State.BlockSize;
            // Lines ended by a bare CR can push the count past 100; the display stops there.
            percentage = std::min(percentage + 1, 100);
            view_.setProgressCaption(Signed_Text(percentage) + QStringLiteral("%"));
            view_.setProgressValue(percentage);
        }
        link_.Send_Dispatch(Firmware_Line_Payload(line, isSet(shared.Setting.CRCode)));
        if (!isSet(shared.State.ErrFlag))
            view_.firmwareLineSent();
        pacer.Pump_Events();
    }
    readFailed = readFailed || reader.failed();
    reader.close();

    // A file that vanished or could not be read is a failed load, not a load time.
    if (readFailed)
        shared.State.ErrFlag = FlagSet;
    if (isSet(shared.State.ErrFlag)) {
        messages_.show(QStringLiteral("Failed the firmware loading."),
                       QStringLiteral("Loading ERROR!!"), MessageIcon::Warning);
        view_.setLoadTimeCaption(QString());
        return;
    }

    const double seconds = Round_Half_Even(clock.seconds() - startTime + 1);
    view_.setLoadTimeCaption(Load_Time_Caption(static_cast<long long>(seconds)));
    pacer.Wait_Time(1000);
    if (!view_.addSerialNoTicked()) {
        view_.setProgressValue(100);
        view_.setProgressCaption(QStringLiteral("100%"));
    }
    pacer.Wait_Time(3000);
}
