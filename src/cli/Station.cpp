#include "cli/Station.h"

#include "cli/Console.h"
#include "cli/ErrorPrinter.h"
#include "cli/LinkCommand.h"
#include "production/NumberedRun.h"
#include "production/OpenLedger.h"
#include "run/Batch.h"
#include "run/PluggedStart.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include <unistd.h>

namespace {
// Waits for the operator's line on standard input or, when arrived is given, for it to say that
// a printer came (it is asked every 100 ms). True for Enter or an arrival (the next printer);
// false for q, a stop request (Ctrl+C) or the end of the input, which a station that waits for
// arrivals outlives (a service has no terminal).
bool nextPrinterWanted(const std::atomic<bool>& stop, const std::function<bool()>& arrived) {
    QEventLoop loop;
    QByteArray line;
    bool ended = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            return;
        if (got <= 0 && arrived) {
            input.setEnabled(false);
            return;
        }
        if (got <= 0)
            ended = true;
        else if (byte != '\n')
            line += byte;
        if (ended || byte == '\n')
            loop.quit();
    });
    QTimer stopWatch;
    bool came = false;
    stopWatch.callOnTimeout(&loop, [&] {
        came = arrived && arrived();
        if (stop.load() || came)
            loop.quit();
    });
    stopWatch.start(100);
    loop.exec();
    return came || (!ended && !stop.load() && line.trimmed().toLower() != "q");
}

// The result in large plain words, to be read from a step away.
QString banner(bool ok, const QString& number, const QString& message) {
    const QString rule = QString(48, u'=') + u'\n';
    QString text = u'\n' + rule +
                   QStringLiteral("   %1      %2\n")
                       .arg(ok ? QStringLiteral("O K") : QStringLiteral("F A I L E D"), number);
    if (!message.isEmpty())
        text += QStringLiteral("   ") + message.simplified() + u'\n';
    return text + rule + u'\n';
}
// The summary when the station ends. used: each number with its outcome, "26C0001 stamped";
// newSeries: once the series is used up, the command that starts a new one.
void printSummary(QTextStream& out, const QStringList& used, int failed, const QString& newSeries) {
    out << QStringLiteral("\nStation ended: %1 printer(s) loaded, %2 failed\n")
               .arg(used.size() - failed)
               .arg(failed)
        << QStringLiteral("Numbers used: %1\n")
               .arg(used.isEmpty() ? QStringLiteral("none") : used.join(QStringLiteral(", ")));
    if (!newSeries.isEmpty())
        out << QStringLiteral("The series is used up: start a new one with %1\n").arg(newSeries);
    out.flush();
}
} // namespace

int runStation(const CliRequest& request, const LinkTarget& target, CliEnvironment& env,
               const std::atomic<bool>& stop) {
    // The station loads the file as it stood at its start, read once here.
    LoadJob job = makeLoadJob(jobRequestOf(request));
    if (job.refusal)
        return printError(env.err, job.refusal->message);
    job.targets = {target};
    const std::unique_ptr<LedgerStore> ledger =
        openLedger(request.ledger, request.series, {&stop, &env.err});

    // --when-plugged: plugging the printer in starts its run; its state is shown as it changes.
    std::unique_ptr<PlugPlatform> plugPlatform;
    std::optional<PluggedStart> plugged;
    bool pluggedIn = false;
    QString stateShown;
    std::function<bool()> arrived;
    if (request.whenPlugged) {
        plugPlatform = env.plugPlatforms(target);
        plugged.emplace(target, plugPlatform->ports(), [&] { pluggedIn = true; });
        if (!plugged->start())
            return printError(env.err, plugged->errorString(), ExitOpenFailed);
        arrived = [&] {
            if (const QString state = plugged->stateText(); state != stateShown) {
                stateShown = state;
                env.out << target.name << ": " << state << Qt::endl;
            }
            return pluggedIn;
        };
    }

    QStringList used;
    int failed = 0;
    int code = ExitOk;
    QString newSeries;
    while (true) {
        if (plugged) {
            plugged->runEnded();
            pluggedIn = false;
            env.out << "Plug in the printer at " << target.name
                    << ", or press Enter to load the one there (q to quit)" << Qt::endl;
        } else {
            env.out << "Connect the printer at " << target.name
                    << " and press Enter (q to quit): " << Qt::flush;
        }
        if (!nextPrinterWanted(stop, arrived))
            break;
        if (plugged && !pluggedIn)
            plugged->startedByHand();
        // A printer not plugged in, or a link named wrongly, spends no number. Exit 3 promises
        // that nothing was sent, as for a refused reservation below.
        if (const QString problem = env.checkDevice(target); !problem.isEmpty()) {
            const QString text = QStringLiteral("%1: %2").arg(shownName(target.name), problem);
            code = std::max(
                code, printError(env.err, text, used.isEmpty() ? ExitOpenFailed : ExitFailed));
            continue;
        }
        QString number;
        TargetResult result;
        const NumberedRunOutcome outcome =
            runNumbered(*ledger, job.targetNames(), job.ledgerFirmware,
                        {[&](const QString& warning) {
                             printNotice(env.err, QStringLiteral("warning"), warning);
                         },
                         [&](const QStringList& numbers) {
                             number = numbers.first();
                             Console console(env.err, env.terminal, job.targetNames(),
                                             job.firmware.check.lines);
                             result = Batch(job, env.platforms, console, stop).run(numbers).first();
                             return numberOutcomes({result});
                         }});
        if (outcome.refused) {
            // Exits 2 and 3 promise that nothing was sent; once printers were, the station ends
            // as a run that did not complete.
            const int refusal = exitCodeOf(*outcome.refused);
            code = printError(env.err, outcome.refused->message,
                              used.isEmpty() || refusal == ExitInterrupted
                                  ? refusal
                                  : std::max<int>(code, ExitFailed));
            // The station asks for one number at a time: too few left means none.
            if (outcome.refused->seriesEnd)
                newSeries = ledger->newSeriesCommand();
            break;
        }
        // The printer was served, but a number whose outcome is not in the ledger is a run that
        // did not complete.
        if (outcome.unrecorded) {
            printUnrecorded(env.err, *outcome.unrecorded);
            code = std::max<int>(code, ExitFailed);
        }
        const bool stamped = result.serialNo.has_value();
        env.out << banner(stamped, number, result.message);
        if (!stamped) {
            env.out << '\a';
            ++failed;
            code = std::max<int>(code, ExitFailed);
        }
        env.out.flush();
        used << number + (stamped ? QStringLiteral(" stamped") : QStringLiteral(" failed"));
        // A stop ends the station; one that came once the printer had completed changes
        // nothing of its result.
        if (stop.load()) {
            if (result.outcome == TargetOutcome::Interrupted)
                code = ExitInterrupted;
            break;
        }
    }
    // Why the station ended comes before its summary on a terminal that shows both.
    env.err.waitWritten();
    printSummary(env.out, used, failed, newSeries);
    return code;
}

int runStationCommand(const CliRequest& request, CliEnvironment& env,
                      const std::atomic<bool>& stop) {
    const TargetPlan plan = planLinks(request, env.programDir, env.devices);
    if (!plan.error.isEmpty())
        return printError(env.err, plan.error);
    if (plan.targets.size() != 1)
        return printError(env.err, QStringLiteral("station takes one printer link"));
    if (request.whenPlugged)
        if (const QString why = PluggedStart::unsupported(plan.targets.first()); !why.isEmpty())
            return printError(env.err, why);
    return runStation(request, plan.targets.first(), env, stop);
}
