/*
 * Turns one command line into an exit code. Control runs through runCommand as a chain of early
 * returns: parse, answer what needs no printer, read the firmware, settle the link, plan the
 * targets, then hand over to a station or build one job per target. For a batch, ledger numbers
 * are reserved before sending and their outcomes recorded after it. The jobs, the reserved numbers
 * and the results are matched by index, so their order must stay the same throughout. The stop
 * flag is shared with the ledger, the station and the batch, and is read again once the batch
 * returns.
 */
#include "cli/CliRun.h"

#include "BuildConfig.h"
#include "cli/Batch.h"
#include "cli/CliOptions.h"
#include "cli/Ledger.h"
#include "cli/LedgerCommand.h"
#include "cli/LinkTargets.h"
#include "cli/PortListText.h"
#include "cli/Station.h"
#include "commands/SerialNumber.h"
#include "core/FirmwareSnapshot.h"
#include "core/VersionText.h"
#include "settings/FirmwareSelection.h"
#include "settings/SettingsFile.h"

#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Why a file cannot be read, or "" when it can.
QString unreadableReason(const QString& path) {
    // The tests go from general to specific, so the message names the first cause that applies: a
    // directory exists but gets "not a regular file".
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1: no such file").arg(path);
    if (!info.isFile())
        return QStringLiteral("%1: not a regular file").arg(path);
    if (!info.isReadable())
        return QStringLiteral("%1: cannot be read").arg(path);
    return {};
}

// Set before any target's thread starts, so every open reads them.
QString jsonLine(const QJsonObject& object) {
    // Compact output has no line breaks of its own, so a caller that appends one newline gets
    // exactly one object per line.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// --ledger: gives each job its number from the ledger, all in one locked step, before any
// byte is sent.
std::optional<LedgerError> reserveNumbers(Ledger& ledger, const LedgerFirmware& firmware,
                                          QList<TargetJob>& jobs, Console& console) {
    QStringList targets;
    for (const TargetJob& job : jobs)
        targets << job.target.name;
    // The whole batch is reserved in one call, with the target names in job order.
    const LedgerReservation reservation = ledger.reserve(targets, firmware);
    for (const QString& warning : reservation.warnings)
        console.note(QStringLiteral("warning: ") + warning);
    // Number i belongs to target i, so the ledger must answer in the order of the names and with
    // no more numbers than jobs. Whatever was handed out is stored even when an error is returned
    // with it.
    for (qsizetype i = 0; i < reservation.numbers.size(); ++i)
        jobs[i].serialNo = reservation.numbers[i];
    return reservation.error;
}

// --ledger: a number counts as stamped only when the engine reported its stamp sent.
std::optional<LedgerError> recordOutcomes(Ledger& ledger, const LedgerFirmware& firmware,
                                          const QList<TargetJob>& jobs,
                                          const QList<TargetResult>& results) {
    // An error does not end the loop: the remaining jobs are still recorded, and the caller hears
    // only of the first failure.
    std::optional<LedgerError> first;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        // Needs one result per job, in the same order.
        const LedgerState state = results[i].serialNo ? LedgerState::Stamped : LedgerState::Failed;
        const std::optional<LedgerError> error =
            ledger.record(jobs[i].serialNo, state, jobs[i].target.name, firmware);
        if (!first)
            first = error;
    }
    return first;
}
} // namespace

void CliRun::error(const QString& text) {
    env_.err.write(QStringLiteral("vantello-cli: error: ") + text + u'\n', TextKind::Kept);
}

// Returns the exit code so that a caller can report and leave in one statement.
int CliRun::usageError(const QString& text) {
    error(text);
    return ExitUsage;
}

// Prints nothing without --json. The flush sends the lines out at once, and a failed write stays
// in the stream's status, where run() finds it.
void CliRun::writeJson(bool json, const QList<TargetResult>& results) {
    if (!json)
        return;
    for (const TargetResult& result : results)
        env_.out << jsonLine(result.toJson()) << '\n';
    env_.out.flush();
}

int CliRun::run(const QStringList& arguments) {
    const int code = runCommand(arguments);
    // Buffered text has to be flushed before the status is asked for, or a write that fails only
    // now would go unnoticed.
    env_.out.flush();
    if (env_.out.status() == QTextStream::Ok)
        return code;
    const QIODevice* device = env_.out.device();
    error(QStringLiteral("the results could not be written to standard output") +
          (device ? QStringLiteral(": ") + device->errorString() : QString()));
    // The larger code wins: a success becomes ExitFailed, while a run that already ended with a
    // higher code keeps it.
    return std::max(code, static_cast<int>(ExitFailed));
}

// The order of the steps matters: each return comes before work that its command does not need, so
// ports and check never touch the settings. "ledger" is recognised only as the first argument;
// value(0) gives an empty string for an empty command line, which then goes to the parser.
int CliRun::runCommand(const QStringList& arguments) {
    // The ledger's commands read their own command line.
    if (arguments.value(0) == u"ledger")
        return runLedgerCommand(arguments.mid(1), env_.out, env_.err, stop_);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.request)
        return usageError(parsed.error);
    const CliRequest& request = *parsed.request;
    // Help is tested first, so a line that asks for both help and version prints the help alone.
    if (request.help) {
        env_.out << usageText() << Qt::flush;
        return ExitOk;
    }
    if (request.version) {
        env_.out << versionText(BuildConfig::VersionMajor, BuildConfig::VersionMinor) << Qt::endl;
        return ExitOk;
    }

    if (request.command == CliCommand::Ports) {
        const QList<PortEntry> ports = listPorts(env_.devices);
        if (request.json)
            env_.out << QJsonDocument(portListJson(ports)).toJson(QJsonDocument::Compact) << '\n';
        else
            env_.out << portListText(ports);
        env_.out.flush();
        return ExitOk;
    }

    // The file is read once, here: the check, its CRC and every printer's load use these bytes.
    FirmwareSnapshot firmware;
    // A reference into firmware, bound before the file is read: the assignment below fills the
    // same object, so check then shows the new report. For commands that read no file here it
    // stays a default report.
    const FirmwareCheckReport& check = firmware.check;
    if (request.command == CliCommand::Load || request.command == CliCommand::Check) {
        firmware = readFirmwareSnapshot(request.file);
        if (!check.opened)
            return usageError(
                QStringLiteral("%1: %2").arg(request.file, check.problems.value(0).text));
    }
    if (request.command == CliCommand::Check) {
        env_.out << (request.json ? jsonLine(check.json()) + u'\n' : check.text()) << Qt::flush;
        return check.sound() ? ExitOk : ExitUsage;
    }

    // The link: the settings file named, else with no link option the window's own.
    Shared base;
    // Defaults come first, because with a link option and no settings file nothing further is read
    // into base.
    Init_Setting(base);
    if (!request.settingsFile.isEmpty()) {
        if (const QString reason = unreadableReason(request.settingsFile); !reason.isEmpty())
            return usageError(reason);
        // A file that names no link would leave the default one, which may be another printer.
        base.Setting.Interface = 0;
        readSettingFileFrom(request.settingsFile, base);
        if (base.Setting.Interface == 0)
            return usageError(QStringLiteral("%1 is not a Vantello settings file that names a "
                                             "printer link")
                                  .arg(request.settingsFile));
    } else if (request.linkKind == LinkKind::None) {
        // Has to be set before the read, which looks for the window's settings in this directory.
        base.State.AppDir = env_.programDir;
        Read_Setting_File(base);
    }
    // The parser cannot judge this case: without a link option the kind of link is known only once
    // the settings have been read.
    if (!request.serialLineOption.isEmpty() && request.linkKind == LinkKind::None &&
        base.Setting.Interface != InterfaceSerial)
        return usageError(QStringLiteral("option %1 applies to a serial link only, and the link "
                                         "is %2")
                              .arg(request.serialLineOption, targetNameOf(base.Setting)));
    const TargetPlan plan = planTargets(request, base.Setting, env_.devices);
    if (!plan.error.isEmpty())
        return usageError(plan.error);
    // Leaves before any jobs are built; the station gets the whole request and its single target.
    if (request.command == CliCommand::Station) {
        if (plan.targets.size() != 1)
            return usageError(QStringLiteral("station takes one printer link"));
        return runStation(request, plan.targets.first(), env_, stop_);
    }

    QList<TargetJob> jobs;
    QStringList names;
    // The first target takes the given number and each later one the successor of the one before,
    // so with three targets the third is two steps on. An empty number stays empty for all of
    // them, and a ledger may fill it in below.
    QString number = request.serialNo;
    for (const LinkTarget& target : plan.targets) {
        jobs.append({target, number});
        names << target.name;
        if (!number.isEmpty())
            number = Next_Serial_No(number);
    }
    Console console(env_.err, env_.terminal, names, check.lines);

    // Every target's record, also when the run is refused before anything is sent. The image's
    // CRC-32 is known only for a file that was read.
    TargetResult record;
    if (request.command == CliCommand::Load && firmware.readable) {
        record.fileCrc32 = check.imageCrc32Text();
        if (request.force)
            record.forced = forcedFault(check);
    }
    // Prints the error once, then gives every job a copy of the same record under its own target
    // name, so --json still yields one line per target when nothing was sent.
    const auto refuse = [&](TargetOutcome outcome, const QString& text) {
        error(text);
        record.outcome = outcome;
        record.message = text;
        QList<TargetResult> refused;
        for (const TargetJob& job : jobs) {
            record.target = job.target.name;
            refused << record;
        }
        writeJson(request.json, refused);
        return exitCodeOf(outcome);
    };

    BatchCommand command;
    command.command = request.command;
    command.nvBitImage = request.nvBitImage;
    command.serialWrite = request.serialWrite;
    if (request.command == CliCommand::Load) {
        if (!check.sound() && !request.force)
            return refuse(TargetOutcome::BadFile,
                          QStringLiteral("%1 fails the check with %2 problem(s), the first: %3 "
                                         "(see vantello-cli check; --force loads it anyway)")
                              .arg(request.file, QString::number(check.problemCount()),
                                   check.problems.value(0).placed()));
        // Larger than any firmware file, it was not read: nothing to load, even by force.
        if (!firmware.readable)
            return refuse(TargetOutcome::BadFile,
                          QStringLiteral("%1: %2").arg(request.file, check.problems.value(0).text));
        // The block size follows from the size of the bytes just read, so it is set only after the
        // unread case has been turned away.
        command.blockSize = static_cast<int32_t>(blockSizeOf(firmware.bytes.size()));
        command.firmware = firmware;
    }

    // Stays empty without --ledger. It is opened after the firmware refusals, so a bad file uses
    // up no numbers, and it lives until the outcomes are recorded.
    std::optional<Ledger> ledger;
    LedgerFirmware ledgerFirmware;
    if (!request.ledger.isEmpty()) {
        // A stamp sends no firmware, so its ledger entries keep these fields empty. Only the file
        // name is stored: "fw/a.bin" becomes "a.bin".
        if (request.command == CliCommand::Load)
            ledgerFirmware = {QFileInfo(request.file).fileName(), check.imageCrc32Text(),
                              record.forced.value_or(QString())};
        ledger.emplace(request.ledger, LedgerWait{&stop_, &env_.err});
        if (const std::optional<LedgerError> error =
                reserveNumbers(*ledger, ledgerFirmware, jobs, console))
            return refuse(error->stopped ? TargetOutcome::Interrupted : TargetOutcome::Refused,
                          error->message);
    }
    for (const TargetJob& job : jobs)
        if (!job.serialNo.isEmpty())
            console.note(QStringLiteral("%1: serial no. %2").arg(job.target.name, job.serialNo));

    // The jobs must have their final numbers by now.
    Batch batch(command, jobs, env_.platforms, console, stop_);
    const QList<TargetResult> results = batch.run();
    // Written before the ledger is updated, so a ledger error cannot hold back the results.
    writeJson(request.json, results);
    // A stop that came as the last printer finished still ends the run as a stop.
    const int code = stop_.load() ? static_cast<int>(ExitInterrupted) : batchExitCode(results);
    if (ledger) {
        if (const std::optional<LedgerError> error =
                recordOutcomes(*ledger, ledgerFirmware, jobs, results)) {
            // The numbers stay reserved, so none is ever handed out again.
            this->error(error->message);
            // A batch that succeeded still ends as failed when its outcomes could not be recorded;
            // a higher code is kept.
            return std::max<int>(code, ExitFailed);
        }
    }
    return code;
}
