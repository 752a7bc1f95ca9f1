/*
 * Maps a run's outcome to the word and the exit code that scripts read, and a shown message to an
 * outcome. toJson writes the word, while batchExitCode reduces the codes of several results to
 * one.
 */
#include "cli/TargetResult.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

QString outcomeWord(TargetOutcome outcome) {
    switch (outcome) {
    case TargetOutcome::Ok:
        return QStringLiteral("ok");
    case TargetOutcome::Failed:
        return QStringLiteral("failed");
    case TargetOutcome::OpenFailed:
        return QStringLiteral("open-failed");
    case TargetOutcome::NoReply:
        return QStringLiteral("no-reply");
    case TargetOutcome::Interrupted:
        return QStringLiteral("interrupted");
    case TargetOutcome::BadFile:
        return QStringLiteral("bad-file");
    }
    return {};
}

int exitCodeOf(TargetOutcome outcome) {
    switch (outcome) {
    case TargetOutcome::Ok:
        return ExitOk;
    case TargetOutcome::Failed:
        return ExitFailed;
    case TargetOutcome::OpenFailed:
        return ExitOpenFailed;
    case TargetOutcome::NoReply:
        return ExitNoReply;
    case TargetOutcome::Interrupted:
        return ExitInterrupted;
    case TargetOutcome::BadFile:
        return ExitUsage;
    }
    return ExitFailed;
}

TargetOutcome outcomeOfMessage(const QString& text) {
    // Only the start is compared, since the code after it varies; the no-reply text must match in
    // full. A changed wording in either falls through to Failed.
    if (text.startsWith(QStringLiteral("Failed the port open or communication.  Code=")))
        return TargetOutcome::OpenFailed;
    if (text == QStringLiteral("There is no response from printer."))
        return TargetOutcome::NoReply;
    return TargetOutcome::Failed;
}

QJsonObject TargetResult::toJson() const {
    // Seconds are rounded to milliseconds, so 1.23456 becomes 1.235. An absent serial number or
    // CRC-32 is written as null, which keeps its key in the object.
    return {{QStringLiteral("target"), target},
            {QStringLiteral("result"), outcomeWord(outcome)},
            {QStringLiteral("message"), message},
            {QStringLiteral("lines_sent"), linesSent},
            {QStringLiteral("bytes_sent"), bytesSent},
            {QStringLiteral("seconds"), std::round(seconds * 1000) / 1000},
            {QStringLiteral("serial_no"), serialNo ? QJsonValue(*serialNo) : QJsonValue()},
            {QStringLiteral("file_crc32"), fileCrc32 ? QJsonValue(*fileCrc32) : QJsonValue()}};
}

// Codes 1, 3 and 130 give 130: an interrupted target outranks the failures of the others.
int batchExitCode(const QList<TargetResult>& results) {
    int code = ExitOk;
    for (const TargetResult& result : results)
        code = std::max(code, exitCodeOf(result.outcome));
    return code;
}
