// What one printer's run came to: its result word, the window's message, what went out and
// the stamped number; the exit code a script reads from it, and its JSON line.
#pragma once

#include "core/MessageTable.h"
#include "production/LedgerStore.h"
#include "production/NumberedRun.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The program's exit codes; with several targets the highest one wins.
enum ExitCode : int {
    ExitOk = 0,
    ExitFailed = 1,
    ExitUsage = 2,
    ExitOpenFailed = 3,
    ExitNoReply = 4,
    ExitInterrupted = 130,
};

// Refused: the run was refused before anything was sent, for a reason other than the file (the
// ledger would not give a number).
enum class TargetOutcome { Ok, Failed, OpenFailed, NoReply, Interrupted, BadFile, Refused };

// "ok", "failed", "open-failed", "no-reply", "interrupted", "bad-file", "refused".
QString outcomeWord(TargetOutcome outcome);
int exitCodeOf(TargetOutcome outcome);
// A ledger that refused or failed: 2, 3 when it could not be reached, or 130 when a stop ended
// the wait for it.
int exitCodeOf(const LedgerError& error);
// The outcome of targets the ledger gave no number: interrupted, open-failed (unreachable) or
// refused.
TargetOutcome refusalOutcome(const LedgerError& error);

// The outcome a message shown during a run stands for: a link that could not be opened, a
// printer that did not answer, or any other failure.
TargetOutcome outcomeOfMessage(MessageId id);

// How one stage of the command ended: not reached, the printer took all of it, it failed, or a
// stop ended it first.
enum class StageOutcome { NotRun, Ok, Failed, Interrupted };

// "ok", "failed", "interrupted"; null for a stage not reached.
QJsonValue stageWord(StageOutcome outcome);

struct TargetResult {
    QString target; // "lan:127.0.0.1:9100", "serial:/dev/ttyUSB0", ...
    TargetOutcome outcome = TargetOutcome::Ok;
    QString message; // the first message the run showed, or the console's own for a failure
    std::optional<StageOutcome> load;    // for a load
    std::optional<StageOutcome> stamp;   // for a stamp, or a load with a number
    std::optional<StageOutcome> clearNv; // for an NV clear
    qint64 linesSent = 0;                // firmware lines the printer took, as confirmed
    qint64 bytesSent = 0;                // bytes the printer took, as confirmed
    double seconds = 0;
    std::optional<QString> serialNo;  // the number stamped, if one was
    std::optional<QString> fileCrc32; // the firmware image's CRC-32, for a load of a file read
    std::optional<QString> forced;    // a file loaded by --force despite the check: its first fault
    QString numberGiven;              // the number the printer was to be stamped with, or ""

    QJsonObject toJson() const;
};

// What became of each number given, for the ledger.
QList<NumberOutcome> numberOutcomes(const QList<TargetResult>& results);

// The highest exit code of the results; 0 for none.
int batchExitCode(const QList<TargetResult>& results);
