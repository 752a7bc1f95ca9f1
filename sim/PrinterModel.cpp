/*
 * Sorts a byte stream, one byte at a time, into command frames, S-record lines, printout text and
 * stray data, and keeps account of each. feed() passes bytes to take(), which holds back what may
 * be a frame; the rest goes to takeData(), which chooses by mode. A finished frame sets the mode,
 * and a finished line goes to the flash image or the refusals. Unfinished frames and lines wait in
 * members between calls, so input may be split anywhere, but endOfStream() has to follow when the
 * link closes to settle them.
 */
#include "sim/PrinterModel.h"

#include "core/SRecord.h"

#include <limits>
#include <utility>

namespace {
constexpr char Esc = 0x1B;
constexpr char FrameSecond = 0x5A;
} // namespace

PrinterModel::PrinterModel(QByteArrayView accessString)
    : accessString_(accessString.toByteArray()) {}

void PrinterModel::note(const QString& event) const {
    if (log_)
        log_(event);
}

// Does not check room(): bytes beyond it are taken all the same, so a face has to limit each piece
// itself.
void PrinterModel::feed(QByteArrayView bytes) {
    report_.bytesReceived += bytes.size();
    for (char b : bytes)
        take(b);
}

void PrinterModel::take(char byte) {
    if (!frame_.isEmpty()) {
        frame_.append(byte);
        if (frame_.size() == 2 && byte != FrameSecond) {
            // ESC without Z is ordinary data, such as an ESC command of a printout.
            const QByteArray held = std::exchange(frame_, {});
            // frame_ is emptied first, so the second byte is judged afresh. Outside flash mode,
            // ESC ESC Z thus gives one data byte and then the start of a frame.
            takeData(held[0]);
            take(held[1]);
        } else if (frame_.size() == FrameSize) {
            handleFrame(std::exchange(frame_, {}));
        }
        return;
    }
    // In flash mode a frame can only begin a line: an ESC inside a line belongs to the line.
    if (byte == Esc && (mode_ != Mode::Flash || line_.isEmpty())) {
        frame_.append(byte);
        return;
    }
    takeData(byte);
}

void PrinterModel::takeData(char byte) {
    if (mode_ == Mode::Flash) {
        takeLineByte(byte);
        return;
    }
    if (!printoutFor_.isEmpty()) {
        // The entry is made at the first printed byte, so a clear that is followed by no data
        // leaves no empty printout in the report.
        if (!std::exchange(printoutStarted_, true))
            report_.printouts.append({printoutFor_, {}, 0});
        Printout& printout = report_.printouts.last();
        if (printout.bytes.size() < PrinterReport::PrintoutKept)
            printout.bytes.append(byte);
        else
            ++printout.bytesNotKept;
        return;
    }
    // Only the first byte of a run is logged; a frame with the right access string or the end of
    // the link starts a new run.
    if (!std::exchange(strayRun_, true))
        note(QStringLiteral("Data outside flash-loading mode"));
    ++report_.strayBytes;
    if (report_.straySample.size() < PrinterReport::StraySampleSize)
        report_.straySample.append(byte);
}

void PrinterModel::takeLineByte(char byte) {
    if (byte == '\n') {
        endLine();
        return;
    }
    // Counts on after line_ has stopped growing, which bounds the memory a line without end can
    // take and lets endLine() see that bytes were left out.
    ++lineSize_;
    // One byte more than the longest record leaves room for a CR before the LF.
    if (line_.size() <= SRecordMaxLength)
        line_.append(byte);
}

void PrinterModel::endLine() {
    ++sessionLine_;
    QByteArray line = std::exchange(line_, {});
    const qint64 size = std::exchange(lineSize_, 0);
    if (size > line.size()) {
        refuse(QStringLiteral("longer than any S-record"), line, size);
        return;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    const SRecordCheck check = parseSRecord(line);
    if (!check.accepted) {
        refuse(check.reason, line, line.size());
        return;
    }

    const SRecord& record = check.record;
    ++report_.recordsAccepted;
    ++sessionAccepted_;
    ++report_.recordsByType[QStringLiteral("S") + QChar::fromLatin1(record.type)];
    if (isDataRecord(record.type)) {
        flash_.write(record.address, record.data);
        // Only a record that starts exactly at this address counts as a stamp; one that starts
        // lower and runs across it is just written to the flash image.
        if (record.address == SerialNumberAddress) {
            report_.serialNumbers.append(QString::fromLatin1(record.data));
            note(QStringLiteral("Serial number stamped: %1").arg(report_.serialNumbers.last()));
        }
    }
    // Lines sent after this record are stray data until CR and LP open another session.
    if (isTerminationRecord(record.type)) {
        mode_ = Mode::Normal;
        note(QStringLiteral("Flash session %1 ended by S%2: %3 records accepted, %4 refused")
                 .arg(report_.flashEntries)
                 .arg(QChar::fromLatin1(record.type))
                 .arg(sessionAccepted_)
                 .arg(sessionRefused_));
    }
}

void PrinterModel::refuse(const QString& reason, const QByteArray& line, qint64 size) {
    ++report_.recordsRefused;
    ++sessionRefused_;
    // `line` may already be shorter than `size`, so the remainder is worked out from `size`: a
    // line of 200 bytes keeps 80 and reports 120 as not kept.
    const QByteArray text = line.left(PrinterReport::RefusedTextKept);
    if (report_.refusals.size() < PrinterReport::RefusalsKept)
        report_.refusals.append(
            {report_.flashEntries, sessionLine_, reason, text, size - text.size()});
    note(QStringLiteral("Record refused: session %1, line %2: %3")
             .arg(report_.flashEntries)
             .arg(sessionLine_)
             .arg(reason));
}

void PrinterModel::handleFrame(const QByteArray& frame) {
    // A frame is ESC, Z, two command letters and 17 bytes of access string, 21 in all. A mismatch
    // returns before anything else changes, so the mode and a running printout stay as they were.
    if (frame.sliced(4) != accessString_) {
        ++report_.wrongAccessFrames;
        note(QStringLiteral("Command frame with a wrong access string ignored"));
        return;
    }
    const QByteArray letters = frame.sliced(2, 2);
    // Bytes from 80h up fail this test whether char is signed or not. Such a command is named by
    // four hex digits, 01h 0Ah as "010A", so it cannot be mistaken for a pair of letters.
    const bool printable =
        letters[0] > 0x20 && letters[0] < 0x7F && letters[1] > 0x20 && letters[1] < 0x7F;
    const QString command =
        printable ? QString::fromLatin1(letters) : QString::fromLatin1(letters.toHex().toUpper());
    report_.frames.append(command);
    // Has to come before the command is acted on: it logs under the old printoutFor_ and clears
    // it, and DB or EU then sets it anew.
    endPrintout();
    strayRun_ = false;
    if (answerFrames_ && !misbehaviour_.noReply)
        reply_.append(static_cast<char>(
            misbehaviour_.wrongReplyByte >= 0 ? misbehaviour_.wrongReplyByte : ReplyByte));

    // Only CR followed by LP enters flash-loading mode; any other command leaves it.
    if (command == QLatin1String("CR")) {
        mode_ = Mode::AfterCR;
        note(QStringLiteral("Command CR"));
    } else if (command == QLatin1String("LP") && mode_ == Mode::AfterCR) {
        // Stray data between CR and LP does not disturb AfterCR. An LP that arrives in flash mode
        // fails the test above and leaves that mode.
        mode_ = Mode::Flash;
        ++report_.flashEntries;
        // Only the session counters restart; the flash image carries over from one session to the
        // next.
        sessionLine_ = sessionAccepted_ = sessionRefused_ = 0;
        note(
            QStringLiteral("Command LP: flash-loading mode, session %1").arg(report_.flashEntries));
    } else if (command == QLatin1String("DB") || command == QLatin1String("EU")) {
        mode_ = Mode::Normal;
        printoutFor_ = command;
        if (command == QLatin1String("DB")) {
            ++report_.nvBitImageClears;
            note(QStringLiteral("Command DB: NV bit image cleared"));
        } else {
            ++report_.nvUserClears;
            note(QStringLiteral("Command EU: NV user memory cleared"));
        }
    } else {
        mode_ = Mode::Normal;
        note(QStringLiteral("Command %1 ignored").arg(command));
    }
}

// The held frame goes first because in flash mode its bytes become part of the line that is then
// refused. takeData() is used, not take(), so that an ESC is not held back again. The mode is
// kept, so a flash session outlives the link.
void PrinterModel::endOfStream() {
    // A frame cut short is ordinary data; a line cut short is refused.
    for (char b : std::exchange(frame_, {}))
        takeData(b);
    if (mode_ == Mode::Flash && lineSize_ > 0) {
        ++sessionLine_;
        refuse(QStringLiteral("cut off: the link closed before the line end"),
               std::exchange(line_, {}), std::exchange(lineSize_, 0));
    }
    endPrintout();
    strayRun_ = false;
}

void PrinterModel::endPrintout() {
    if (std::exchange(printoutStarted_, false)) {
        const Printout& printout = report_.printouts.last();
        // Puts the printout on one log line: "\nOK\nDONE\n" becomes "OK / DONE".
        QString text = printedText(printout.bytes).trimmed().replace('\n', QStringLiteral(" / "));
        if (printout.bytesNotKept > 0)
            text += QStringLiteral(" ... (%1 more bytes not kept)").arg(printout.bytesNotKept);
        note(QStringLiteral("Printed after %1: %2").arg(printoutFor_, text));
    }
    printoutFor_.clear();
}

qint64 PrinterModel::room() const {
    if (misbehaviour_.neverReady)
        return 0;
    // With a limit of 100 and 60 bytes received, 40 are left. The clamp to 0 covers a total that
    // has already passed the limit.
    if (misbehaviour_.busyAfterBytes >= 0)
        return qMax<qint64>(0, misbehaviour_.busyAfterBytes - report_.bytesReceived);
    return std::numeric_limits<qint64>::max();
}

QByteArray PrinterModel::takeReply() {
    return std::exchange(reply_, {});
}

// The segments are filled in only here, on the copy; report_.image itself stays empty.
PrinterReport PrinterModel::report() const {
    PrinterReport r = report_;
    r.image = flash_.segments();
    return r;
}
