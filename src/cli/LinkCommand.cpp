#include "cli/LinkCommand.h"

#include "cli/Console.h"
#include "cli/ErrorPrinter.h"
#include "commands/SerialNumbering.h"
#include "production/NumberedRun.h"
#include "production/OpenLedger.h"
#include "run/Batch.h"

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

// The run once its job is known: the console, and every target's record.
struct LinkRun {
    const CliRequest& request;
    CliEnvironment& env;
    const std::atomic<bool>& stop;
    const LoadJob& job;
    Console& console;
    TargetResult record; // what each target's record holds before its run

    // Ends the run before anything is sent: the error, and with --json every target's record.
    int refuse(TargetOutcome outcome, const QString& text) {
        printError(env.err, text);
        record.outcome = outcome;
        record.message = text;
        QList<TargetResult> refused;
        for (const LinkTarget& target : job.targets) {
            record.target = target.name;
            refused << record;
        }
        writeJson(request, env, refused);
        return exitCodeOf(outcome);
    }

    // Runs the batch, target i with serialNos[i]; returns the results.
    QList<TargetResult> runPrinters(const QStringList& serialNos) {
        for (qsizetype i = 0; i < serialNos.size(); ++i)
            if (!serialNos[i].isEmpty())
                console.note(
                    QStringLiteral("%1: serial no. %2").arg(job.targets[i].name, serialNos[i]));
        const QList<TargetResult> results = Batch(job, env.platforms, console, stop).run(serialNos);
        writeJson(request, env, results);
        return results;
    }

    // --ledger: the numbers come from the ledger, which records each outcome.
    int runNumberedFrom(const QString& path) {
        const std::unique_ptr<LedgerStore> ledger =
            openLedger(path, request.series, LedgerWait{&stop, &env.err});
        QList<TargetResult> results;
        const NumberedRunOutcome outcome =
            runNumbered(*ledger, job.targetNames(), job.ledgerFirmware,
                        {[&](const QString& warning) { console.warning(warning); },
                         [&](const QStringList& numbers) {
                             results = runPrinters(numbers);
                             return numberOutcomes(results);
                         }});
        if (outcome.refused)
            return refuse(refusalOutcome(*outcome.refused), outcome.refused->message);
        // A stop that came once every printer had completed changes nothing: the printers say
        // whether they were stopped.
        const int code = batchExitCode(results);
        // The numbers stay reserved, so none is ever handed out again.
        if (outcome.unrecorded) {
            printUnrecorded(env.err, *outcome.unrecorded);
            return std::max<int>(code, ExitFailed);
        }
        return code;
    }
};

JobCommand jobCommandOf(CliCommand command) {
    switch (command) {
    case CliCommand::Stamp:
        return JobCommand::Stamp;
    case CliCommand::ClearNv:
        return JobCommand::ClearNv;
    default:
        return JobCommand::Load;
    }
}
} // namespace

JobRequest jobRequestOf(const CliRequest& request) {
    return {jobCommandOf(request.command), request.file,       request.force, request.nvBitImage,
            request.serialWrite,           request.expectCrc32};
}

int runLinkCommand(const CliRequest& request, CliEnvironment& env, const std::atomic<bool>& stop) {
    LoadJob job = makeLoadJob(jobRequestOf(request));
    if (job.refusal && !job.refusal->opened)
        return printError(env.err, job.refusal->message);
    const TargetPlan plan = planLinks(request, env.programDir, env.devices);
    if (!plan.error.isEmpty())
        return printError(env.err, plan.error);
    job.targets = plan.targets;

    Console console(env.err, env.terminal, job.targetNames(), job.firmware.check.lines);
    LinkRun run{request, env, stop, job, console, {}};
    run.record.fileCrc32 = job.fileCrc32();
    run.record.forced = job.forced();
    if (job.refusal)
        return run.refuse(TargetOutcome::BadFile, job.refusal->message);
    for (const LinkTarget& target : job.targets)
        if (const QString problem = env.checkDevice(target); !problem.isEmpty())
            return run.refuse(TargetOutcome::OpenFailed,
                              QStringLiteral("%1: %2").arg(shownName(target.name), problem));
    if (!request.ledger.isEmpty())
        return run.runNumberedFrom(request.ledger);
    // --serial-no: the first target's number, counted on for each target after it.
    QStringList numbers;
    QString number = request.serialNo;
    for (qsizetype i = 0; i < job.targets.size(); ++i) {
        numbers << number;
        if (!number.isEmpty())
            number = Next_Serial_No(number);
    }
    return batchExitCode(run.runPrinters(numbers));
}
