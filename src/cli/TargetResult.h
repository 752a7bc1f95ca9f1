// What one printer's run came to: its result word, the window's message, what went out and
// the stamped number; the exit code a script reads from it, and its JSON line.
#pragma once

#include <QJsonObject>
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

enum class TargetOutcome { Ok, Failed, OpenFailed, NoReply, Interrupted, BadFile };

// "ok", "failed", "open-failed", "no-reply", "interrupted", "bad-file".
QString outcomeWord(TargetOutcome outcome);
int exitCodeOf(TargetOutcome outcome);

// The outcome a message shown during a run stands for: a link that could not be opened, a
// printer that did not answer, or any other failure.
TargetOutcome outcomeOfMessage(const QString& text);

struct TargetResult {
    QString target; // "lan:127.0.0.1:9100", "serial:/dev/ttyUSB0", ...
    TargetOutcome outcome = TargetOutcome::Ok;
    QString message; // the first message the run showed, or ""
    qint64 linesSent = 0;
    qint64 bytesSent = 0;
    double seconds = 0;
    std::optional<QString> serialNo;  // the number stamped, if one was
    std::optional<QString> fileCrc32; // the firmware image's CRC-32, for a load

    QJsonObject toJson() const;
};

// The highest exit code of the results; 0 for none.
int batchExitCode(const QList<TargetResult>& results);
