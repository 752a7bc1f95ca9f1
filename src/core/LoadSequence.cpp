#include "core/LoadSequence.h"

#include "core/FirmwareLineReader.h"
#include "core/HexPayload.h"
#include "core/Numbers.h"

#include <algorithm>

QString firmwareLinePayload(const QString& line, bool addCR) {
    return Str_To_Hex(line) + (addCR ? QStringLiteral("0D0A") : QStringLiteral("0A"));
}

QString loadTimeCaption(long long seconds) {
    return QStringLiteral("Time: ") + signedText(seconds / 60) + QStringLiteral("m") +
           signedText(seconds % 60) + QStringLiteral("sec.");
}

void LoadSequence::lockWindow() {
    view_.setStartEnabled(false);
    view_.setMenusEnabled(false);
    view_.setLoadTimeVisible(false);
    view_.setLoadTimeCaption(QString());
    view_.setSerialNoControlsEnabled(false);
    shared_.State.Busy = FlagSet;
    pointer_.showHourglass();
}

void LoadSequence::unlockWindow() {
    view_.setStartEnabled(true);
    view_.setNowLoadingVisible(false);
    view_.setProgressVisible(false);
    pointer_.showDefault();
    shared_.State.Busy = FlagClear;
    view_.setMenusEnabled(true);
    view_.setStartVisible(true);
    view_.setLoadTimeVisible(true);
    view_.setSerialNoControlsEnabled(true);
}

bool LoadSequence::replyCheckPasses() {
    if (shared_.Setting.Interface != InterfaceSerial || !isSet(shared_.Setting.COMResponse))
        return true;
    ReplyOperations* replies = link_.replyOperations();
    bool ok = false;
    if (replies && replies->countWaiting() > 0) {
        const QByteArray reply = replies->readWaiting();
        ok = !reply.isEmpty() && static_cast<unsigned char>(reply[0]) == 0x41;
    }
    if (!ok) {
        shared_.State.ErrFlag = FlagSet;
        messages_.show(MessageId::NoResponse);
    }
    return ok;
}

int LoadSequence::serialNoLength() const {
    return static_cast<int>(trimBlanks(view_.serialNoText()).size());
}

void LoadSequence::showLoadingFailed() {
    messages_.show(MessageId::LoadingFailed);
}

bool LoadSequence::stampFollows() const {
    return stampRule_ == StampRule::AfterAnyLoad ||
           (!isSet(shared_.State.ErrFlag) && !pacer_.stopRequested());
}

void LoadSequence::CmdStart_Click() {
    const CommandGuard::Hold hold(guard_);
    if (!hold)
        return;
    lockWindow();

    bool serialNoRejected = false;
    if (view_.addSerialNoTicked() && serialNoLength() < 7) {
        messages_.show(MessageId::SerialNoTooShort);
        serialNoRejected = true;
    }

    // The file is read whole, once: the printer gets it as it stands now, whatever happens to
    // it during the load.
    const bool loadsFirmware = !serialNoRejected && !view_.loadOnlySerialNoMarked();
    FirmwareSnapshot snapshot;
    if (loadsFirmware) {
        snapshot = source_(shared_.State.FirmwarePath);
        // Nothing is opened or sent before the user has decided about a file that fails the
        // check.
        if (snapshot.readable && !snapshot.check.sound() &&
            !view_.loadDespiteCheck(snapshot.check.problems.value(0))) {
            unlockWindow();
            return;
        }
    }

    // Opened in every case, so a failed open reports itself after the serial-number message.
    const bool opened = link_.Open_Port();
    // A file that cannot be read is refused before CR and LP, which would leave the printer
    // waiting in flash mode for lines that never come.
    const bool firmwareReady = !loadsFirmware || snapshot.readable;
    if (!serialNoRejected && opened && !firmwareReady) {
        shared_.State.ErrFlag = FlagSet;
        showLoadingFailed();
    } else if (!serialNoRejected && opened) {
        link_.Send_Command(QStringLiteral("4352"));
        pacer_.Wait_Time(5000);
        const bool crReplied = replyCheckPasses();
        if (crReplied && !isSet(shared_.State.ErrFlag)) {
            if (shared_.Setting.Interface == InterfaceSerial && link_.replyOperations())
                link_.replyOperations()->discardWaiting();
            bool lpFailed = false;
            if (link_.Check_Ready()) {
                link_.Send_Command(QStringLiteral("4C50"));
                lpFailed = isSet(shared_.State.ErrFlag);
                pacer_.Wait_Time(3000);
            }
            const bool lpReplied = replyCheckPasses();
            if (!lpFailed && lpReplied && link_.Check_Ready()) {
                view_.setStartVisible(false);
                view_.setNowLoadingVisible(true);
                view_.setProgressCaption(QStringLiteral("0%"));
                view_.setProgressValue(0);
                view_.setProgressVisible(true);
                pacer_.Wait_Time(2000);
                if (!view_.loadOnlySerialNoMarked())
                    Load_Firmware(snapshot.bytes);
                if (serialNoLength() > 6 && view_.addSerialNoTicked() && stampFollows())
                    serialNoStage_.Load_Serial_No();
            }
        }
    }

    link_.Close_Port();
    unlockWindow();
}

void LoadSequence::Load_Firmware(const QByteArray& firmware) {
    Clock& clock = pacer_.clock();
    view_.stageStarted(LoadStage::Firmware);

    const double startTime = roundHalfEven(clock.seconds());
    qint32 runningCount = 0;
    int percentage = 0;

    FirmwareLineReader reader(firmware);
    while (!reader.atEnd() && !isSet(shared_.State.ErrFlag)) {
        const QString line = reader.readLine();
        runningCount += static_cast<qint32>(line.size()) + 2;
        if (runningCount > shared_.State.BlockSize) {
            runningCount -= shared_.State.BlockSize;
            // Lines ended by a bare CR can push the count past 100; the display stops there.
            percentage = std::min(percentage + 1, 100);
            view_.setProgressCaption(signedText(percentage) + QStringLiteral("%"));
            view_.setProgressValue(percentage);
        }
        link_.sendDispatch(firmwareLinePayload(line, isSet(shared_.Setting.CRCode)));
        if (!isSet(shared_.State.ErrFlag))
            view_.firmwareLineSent(link_.dispatchedBytes());
        pacer_.pumpEvents();
    }

    // The load time waits until the printer has taken the last byte.
    link_.drainPort();
    if (isSet(shared_.State.ErrFlag)) {
        showLoadingFailed();
        view_.setLoadTimeCaption(QString());
        view_.stageEnded(LoadStage::Firmware, false);
        return;
    }
    view_.stageEnded(LoadStage::Firmware, true);

    const double seconds = roundHalfEven(clock.seconds() - startTime + 1);
    view_.setLoadTimeCaption(loadTimeCaption(static_cast<long long>(seconds)));
    pacer_.Wait_Time(1000);
    if (!view_.addSerialNoTicked()) {
        view_.setProgressValue(100);
        view_.setProgressCaption(QStringLiteral("100%"));
    }
    pacer_.Wait_Time(3000);
}
