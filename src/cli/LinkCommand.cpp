#include "cli/LinkCommand.h"

#include "cli/ErrorPrinter.h"
#include "commands/SerialNumbering.h"
#include "production/NumberedRun.h"
#include "production/OpenLedger.h"
#include "run/Batch.h"
#include "run/FirmwareVetting.h"
#include "run/LinkTargets.h"
#include "settings/FirmwareSelection.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace {
// With --json, the results' lines on out, one per target.
void writeJson(const CliRequest& request, CliEnvironment& env, const QList<TargetResult>& results) {
    if (!request.json)
        return;
    for (const TargetResult& result : results)
        env.out << QJsonDocument(result.toJson()).toJson(QJsonDocument::Compact) << '\n';
    env.out.flush();
}

// The run once its targets are known: the jobs, the console, and every target's record.
struct LinkRun {
    const CliRequest& request;
    CliEnvironment& env;
    const std::atomic<bool>& stop;
    QList<TargetJob> jobs;
    QStringList names;
    TargetResult record; // what each target's record holds before its run

    // Ends the run before anything is sent: the error, and with --json every target's record.
    int refuse(TargetOutcome outcome, const QString& text) {
        printError(env.err, text);
        record.outcome = outcome;
        record.message = text;
        QList<TargetResult> refused;
        for (const TargetJob& job : jobs) {
            record.target = job.target.name;
            refused << record;
        }
        writeJson(request, env, refused);
        return exitCodeOf(outcome);
    }

    // Runs the batch with each job's number; returns the exit code and, per target, whether
    // its number was stamped.
    int runPrinters(const BatchCommand& command, Console& console, QList<bool>& stamped) {
        for (const TargetJob& job : jobs)
            if (!job.serialNo.isEmpty())
                console.note(
                    QStringLiteral("%1: serial no. %2").arg(job.target.name, job.serialNo));
        const QList<TargetResult> results =
            Batch(command, jobs, env.platforms, console, stop).run();
        writeJson(request, env, results);
        for (const TargetResult& result : results)
            stamped << result.serialNo.has_value();
        // A stop that came as the last printer finished still ends the run as a stop.
        return stop.load() ? static_cast<int>(ExitInterrupted) : batchExitCode(results);
    }

    // --ledger: the numbers come from the ledger, which records each outcome.
    int runNumberedFrom(const QString& path, const LedgerFirmware& firmware,
                        const BatchCommand& command, Console& console) {
        const std::unique_ptr<LedgerStore> ledger =
            openLedger(path, request.series, LedgerWait{&stop, &env.err});
        int code = ExitOk;
        const NumberedRunOutcome outcome = runNumbered(
            *ledger, names, firmware,
            {[&](const QString& warning) { console.note(QStringLiteral("warning: ") + warning); },
             [&](const QStringList& numbers) {
                 for (qsizetype i = 0; i < numbers.size(); ++i)
                     jobs[i].serialNo = numbers[i];
                 QList<bool> stamped;
                 code = runPrinters(command, console, stamped);
                 return stamped;
             }});
        if (outcome.refused)
            return refuse(refusalOutcome(*outcome.refused), outcome.refused->message);
        // The numbers stay reserved, so none is ever handed out again.
        if (outcome.unrecorded) {
            printUnrecorded(env.err, *outcome.unrecorded);
            return std::max<int>(code, ExitFailed);
        }
        return code;
    }
};
} // namespace

int runLinkCommand(const CliRequest& request, CliEnvironment& env, const std::atomic<bool>& stop) {
    // The file is read once, here: the check, its CRC and every printer's load use these bytes.
    FirmwareSnapshot firmware;
    std::optional<FirmwareRefusal> refusal;
    if (request.command == CliCommand::Load) {
        firmware = readFirmwareSnapshot(request.file);
        refusal = vetFirmware(firmware, request.file, request.force);
        if (refusal && !refusal->opened)
            return printError(env.err, refusal->message);
    }
    const TargetPlan plan = planLinks(request, env.programDir, env.devices);
    if (!plan.error.isEmpty())
        return printError(env.err, plan.error);

    LinkRun run{request, env, stop, {}, {}, {}};
    QString number = request.serialNo;
    for (const LinkTarget& target : plan.targets) {
        run.jobs.append({target, number});
        run.names << target.name;
        if (!number.isEmpty())
            number = Next_Serial_No(number);
    }
    const FirmwareCheckReport& check = firmware.check;
    Console console(env.err, env.terminal, run.names, check.lines);
    // The image's CRC-32 is known only for a file that was read.
    if (request.command == CliCommand::Load && firmware.readable) {
        run.record.fileCrc32 = check.imageCrc32Text();
        if (request.force)
            run.record.forced = forcedFault(check);
    }
    if (refusal)
        return run.refuse(TargetOutcome::BadFile, refusal->message);

    BatchCommand command;
    command.command = request.command;
    command.nvBitImage = request.nvBitImage;
    command.serialWrite = request.serialWrite;
    if (request.command == CliCommand::Load) {
        command.blockSize = static_cast<int32_t>(blockSizeOf(firmware.bytes.size()));
        command.firmware = firmware;
    }
    if (request.ledger.isEmpty()) {
        QList<bool> stamped;
        return run.runPrinters(command, console, stamped);
    }
    LedgerFirmware ledgerFirmware;
    if (request.command == CliCommand::Load)
        ledgerFirmware = {QFileInfo(request.file).fileName(), check.imageCrc32Text(),
                          run.record.forced.value_or(QString())};
    return run.runNumberedFrom(request.ledger, ledgerFirmware, command, console);
}
