/*
 * Turns the end of a printer's run into the forms its readers need: words and a JSON object, exit
 * codes, and number outcomes for the ledger. A ledger error or a shown message is first reduced to
 * a TargetOutcome, from which the word and the code follow. The functions keep no state, so they
 * can be called in any order.
 */
#include "run/TargetResult.h"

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
    case TargetOutcome::Refused:
        return QStringLiteral("refused");
    }
    // Reached only by a value that is none of the enumerators, which gives an empty word.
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
    // These two share code 2, so only the result word tells them apart.
    case TargetOutcome::BadFile:
    case TargetOutcome::Refused:
        return ExitUsage;
    }
    return ExitFailed;
}

int exitCodeOf(const LedgerError& error) {
    // A stop is tested before unreachable, so an error with both flags set gives 130 and not 3.
    // refusalOutcome tests in the same order; keep the two in step, or a target's result and the
    // exit code would disagree.
    if (error.stopped)
        return ExitInterrupted;
    return error.unreachable ? ExitOpenFailed : ExitUsage;
}

TargetOutcome refusalOutcome(const LedgerError& error) {
    if (error.stopped)
        return TargetOutcome::Interrupted;
    return error.unreachable ? TargetOutcome::OpenFailed : TargetOutcome::Refused;
}

TargetOutcome outcomeOfMessage(MessageId id) {
    switch (id) {
    case MessageId::PortOpenFailed:
        return TargetOutcome::OpenFailed;
    case MessageId::NoResponse:
        return TargetOutcome::NoReply;
    case MessageId::DataOutputFailed:
    case MessageId::LoadingFailed:
    case MessageId::LanPortError:
        return TargetOutcome::Failed;
    // The console refuses a short number, an unusable file and one that fails the check before
    // any target runs; shown all the same, they fail the target.
    case MessageId::SerialNoTooShort:
    case MessageId::FileOpenFailed:
    case MessageId::LoadUnsoundFirmware:
        return TargetOutcome::Failed;
    }
    return TargetOutcome::Failed;
}

QJsonValue stageWord(StageOutcome outcome) {
    switch (outcome) {
    case StageOutcome::NotRun:
        // Leaves the switch for the null value at the end.
        break;
    case StageOutcome::Ok:
        return QStringLiteral("ok");
    case StageOutcome::Failed:
        return QStringLiteral("failed");
    case StageOutcome::Interrupted:
        return QStringLiteral("interrupted");
    }
    return QJsonValue();
}

QJsonObject TargetResult::toJson() const {
    // An absent number, CRC or force reason is written as null, so these nine keys are present in
    // every object. Seconds are rounded to milliseconds: 1.23456 becomes 1235 / 1000 = 1.235.
    QJsonObject json{
        {QStringLiteral("target"), target},
        {QStringLiteral("result"), outcomeWord(outcome)},
        {QStringLiteral("message"), message},
        {QStringLiteral("lines_sent"), linesSent},
        {QStringLiteral("bytes_sent"), bytesSent},
        {QStringLiteral("seconds"), std::round(seconds * 1000) / 1000},
        {QStringLiteral("serial_no"), serialNo ? QJsonValue(*serialNo) : QJsonValue()},
        {QStringLiteral("file_crc32"), fileCrc32 ? QJsonValue(*fileCrc32) : QJsonValue()},
        {QStringLiteral("forced"), forced ? QJsonValue(*forced) : QJsonValue()}};
    // A stage's key appears only when the command included that stage. A missing key therefore
    // differs from a null one, which means the stage was planned but not reached.
    if (load)
        json[QStringLiteral("load")] = stageWord(*load);
    if (stamp)
        json[QStringLiteral("stamp")] = stageWord(*stamp);
    if (clearNv)
        json[QStringLiteral("clear_nv")] = stageWord(*clearNv);
    return json;
}

// Ranks by code, not by order in the list: targets that ended with 1, 4 and 0 give 4, and one
// interrupted target makes the batch 130.
int batchExitCode(const QList<TargetResult>& results) {
    int code = ExitOk;
    for (const TargetResult& result : results)
        code = std::max(code, exitCodeOf(result.outcome));
    return code;
}

// The flag comes from serialNo and not from the outcome, so a run that failed after its stamp
// still reports true. Targets that were given no number are left out.
QList<NumberOutcome> numberOutcomes(const QList<TargetResult>& results) {
    QList<NumberOutcome> outcomes;
    for (const TargetResult& result : results)
        if (!result.numberGiven.isEmpty())
            outcomes.append({result.numberGiven, result.serialNo.has_value()});
    return outcomes;
}
