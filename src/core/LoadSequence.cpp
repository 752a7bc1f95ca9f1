/*
 * Runs one START from the button to the unlocked window, in a fixed order: guard, lock, file
 * check, open, CR, LP, firmware lines, stamp, close, unlock. ErrFlag carries failure between the
 * steps, but Check_Ready clears it, so a result needed later has to be saved first. Waits process
 * window events, so state can change during them and is tested again afterwards. Once Open_Port
 * has been called, every branch leads to Close_Port and unlockWindow.
 */
#include "core/LoadSequence.h"

#include "core/FirmwareLineReader.h"
#include "core/Numbers.h"

#include <algorithm>

QByteArray firmwareLinePayload(const QByteArray& line, bool addCR) {
    return line + (addCR ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n"));
}

QString loadTimeCaption(long long seconds) {
    return QStringLiteral("Time: ") + signedText(seconds / 60) + QStringLiteral("m") +
           signedText(seconds % 60) + QStringLiteral("sec.");
}

void LoadSequence::lockWindow() {
    if (window_)
        window_->commandStarted();
    shared_.State.Busy = FlagSet;
    pointer_.showHourglass();
}

void LoadSequence::unlockWindow() {
    pointer_.showDefault();
    shared_.State.Busy = FlagClear;
    if (window_)
        window_->commandEnded();
}

// Replies are tested only on the serial interface with COMResponse set; in any other case the
// check passes without reading. A failure both sets ErrFlag and shows its message, so callers need
// not report it again.
bool LoadSequence::replyCheckPasses() {
    if (shared_.Setting.Interface != InterfaceSerial || !isSet(shared_.Setting.COMResponse))
        return true;
    ReplyOperations* replies = link_.replyOperations();
    bool ok = false;
    if (replies && replies->countWaiting() > 0) {
        const QByteArray reply = replies->readWaiting();
        // Only the first waiting byte decides: 41h followed by anything passes, while 41h behind
        // another byte fails.
        ok = !reply.isEmpty() && static_cast<unsigned char>(reply[0]) == 0x41;
    }
    if (!ok) {
        shared_.State.ErrFlag = FlagSet;
        messages_.show(MessageId::NoResponse);
    }
    return ok;
}

void LoadSequence::showProgress(int percent, const QString& caption) {
    if (window_)
        window_->showProgressText(caption);
    events_.progressChanged(percent);
}

void LoadSequence::showLoadingFailed() {
    messages_.show(MessageId::LoadingFailed);
}

// Under AfterAnyLoad the stamp goes ahead even when Load_Firmware has left ErrFlag set; the other
// rule needs both a clear flag and no stop request.
bool LoadSequence::stampFollows() const {
    return stampRule_ == StampRule::AfterAnyLoad ||
           (!isSet(shared_.State.ErrFlag) && !pacer_.stopRequested());
}

void LoadSequence::start(const StartRequest& request) {
    // Held until start returns, early returns included, so a second START that arrives through the
    // events processed during a wait is turned away.
    const CommandGuard::Hold hold(guard_);
    if (!hold)
        return;
    lockWindow();

    // Trimmed only to measure it: blanks at the ends do not count towards the 7 characters, but
    // the stage is later given the text as it was entered.
    const qsizetype serialNoLength = trimBlanks(request.serialNo).size();
    bool serialNoRejected = false;
    if (request.addSerialNo && serialNoLength < 7) {
        messages_.show(MessageId::SerialNoTooShort);
        serialNoRejected = true;
    }

    // The file is read whole, once: the printer gets it as it stands now, whatever happens to
    // it during the load.
    const bool loadsFirmware = !serialNoRejected && !request.serialNoOnly;
    FirmwareSnapshot snapshot;
    if (loadsFirmware) {
        snapshot =
            request.firmware ? *request.firmware : readFirmwareSnapshot(shared_.State.FirmwarePath);
        // Nothing is opened or sent before the user has decided about a file that fails the
        // check.
        if (snapshot.readable && !snapshot.check.sound() &&
            !events_.loadDespiteCheck(snapshot.check.problems.value(0))) {
            // The link is not open yet, so there is only the window to unlock on this way out.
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
            // Drops what is left of the reply to CR, so that the next check cannot take it for the
            // reply to LP.
            if (shared_.Setting.Interface == InterfaceSerial && link_.replyOperations())
                link_.replyOperations()->discardWaiting();
            bool lpFailed = false;
            if (link_.Check_Ready()) {
                link_.Send_Command(QStringLiteral("4C50"));
                // Saved at once because the Check_Ready below clears ErrFlag and would hide a
                // failed LP.
                lpFailed = isSet(shared_.State.ErrFlag);
                pacer_.Wait_Time(3000);
            }
            const bool lpReplied = replyCheckPasses();
            if (!lpFailed && lpReplied && link_.Check_Ready()) {
                showProgress(0, QStringLiteral("0%"));
                if (window_)
                    window_->loadShown();
                pacer_.Wait_Time(2000);
                if (!request.serialNoOnly)
                    Load_Firmware(snapshot.bytes, request.addSerialNo);
                if (serialNoLength > 6 && request.addSerialNo && stampFollows())
                    serialNoStage_.Load_Serial_No(request.serialNo, request.serialNoOnly);
            }
        }
    }

    link_.Close_Port();
    unlockWindow();
}

void LoadSequence::Load_Firmware(const QByteArray& firmware, bool addSerialNo) {
    Clock& clock = pacer_.clock();
    events_.stageStarted(LoadStage::Firmware);

    const double startTime = roundHalfEven(clock.seconds());
    qint32 runningCount = 0;
    int percentage = 0;

    FirmwareLineReader reader(firmware);
    while (!reader.atEnd() && !isSet(shared_.State.ErrFlag)) {
        const QByteArray line = reader.readLine();
        // Counts two bytes for the line end whatever CRCode says, so progress follows the file's
        // size and not the bytes sent. With a BlockSize of 100 and lines of 44 bytes the count
        // goes 46, 92, 138: the third line adds one percent and carries 38 over. A line adds at
        // most one percent, however long it is.
        runningCount += static_cast<qint32>(line.size()) + 2;
        if (runningCount > shared_.State.BlockSize) {
            runningCount -= shared_.State.BlockSize;
            // Lines ended by a bare CR can push the count past 100; the display stops there.
            percentage = std::min(percentage + 1, 100);
            showProgress(percentage, signedText(percentage) + QStringLiteral("%"));
        }
        link_.sendDispatch(firmwareLinePayload(line, isSet(shared_.Setting.CRCode)));
        if (!isSet(shared_.State.ErrFlag))
            events_.firmwareLineSent(link_.dispatchedBytes());
        pacer_.pumpEvents();
    }

    // The load time waits until the printer has taken the last byte.
    link_.drainPort();
    // Covers a failed send, which ended the loop, as well as a drain that failed after every line
    // was dispatched.
    if (isSet(shared_.State.ErrFlag)) {
        showLoadingFailed();
        if (window_)
            window_->showLoadTime(QString());
        events_.stageEnded(LoadStage::Firmware, false);
        return;
    }
    events_.stageEnded(LoadStage::Firmware, true);

    // The start was already rounded and one second is added: a start at 10.4 and an end at 75.2
    // give 75.2 - 10 + 1 = 66.2, shown as 1m 6sec.
    const double seconds = roundHalfEven(clock.seconds() - startTime + 1);
    if (window_)
        window_->showLoadTime(loadTimeCaption(static_cast<long long>(seconds)));
    pacer_.Wait_Time(1000);
    if (!addSerialNo)
        showProgress(100, QStringLiteral("100%"));
    pacer_.Wait_Time(3000);
}
