#include "cli/CliRun.h"

#include "BuildConfig.h"
#include "cli/Batch.h"
#include "cli/CliOptions.h"
#include "cli/FirmwareCheck.h"
#include "cli/LinkTargets.h"
#include "cli/PortList.h"
#include "commands/SerialNumber.h"
#include "core/VersionText.h"
#include "settings/FirmwareSelection.h"
#include "settings/SettingsFile.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <limits>

namespace {
// Why a file cannot be read, or "" when it can.
QString unreadableReason(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1: no such file").arg(path);
    if (!info.isFile())
        return QStringLiteral("%1: not a regular file").arg(path);
    if (!info.isReadable())
        return QStringLiteral("%1: cannot be read").arg(path);
    return {};
}

QString jsonLine(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
} // namespace

void CliRun::error(const QString& text) {
    env_.err.write(QStringLiteral("vantello-cli: error: ") + text + u'\n', TextKind::Kept);
}

int CliRun::usageError(const QString& text) {
    error(text);
    return ExitUsage;
}

int CliRun::run(const QStringList& arguments) {
    const int code = runCommand(arguments);
    env_.out.flush();
    if (env_.out.status() == QTextStream::Ok)
        return code;
    const auto* file = qobject_cast<const QFileDevice*>(env_.out.device());
    error(QStringLiteral("the results could not be written to standard output") +
          (file ? QStringLiteral(": ") + file->errorString() : QString()));
    return std::max(code, static_cast<int>(ExitFailed));
}

int CliRun::runCommand(const QStringList& arguments) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.request)
        return usageError(parsed.error);
    const CliRequest& request = *parsed.request;
    if (request.help) {
        env_.out << usageText() << Qt::flush;
        return ExitOk;
    }
    if (request.version) {
        env_.out << versionText(BuildConfig::VersionMajor, BuildConfig::VersionMinor) << Qt::endl;
        return ExitOk;
    }

    if (request.command == CliCommand::Ports) {
        const QList<PortEntry> ports = listPorts();
        if (request.json)
            env_.out << QJsonDocument(portListJson(ports)).toJson(QJsonDocument::Compact) << '\n';
        else
            env_.out << portListText(ports);
        env_.out.flush();
        return ExitOk;
    }

    FirmwareCheckReport check;
    if (request.command == CliCommand::Load || request.command == CliCommand::Check) {
        if (const QString reason = unreadableReason(request.file); !reason.isEmpty())
            return usageError(reason);
        check = checkFirmwareFile(request.file);
    }
    if (request.command == CliCommand::Check) {
        env_.out << (request.json ? jsonLine(check.json()) + u'\n' : check.text()) << Qt::flush;
        return check.sound() ? ExitOk : ExitUsage;
    }

    // The link: the settings file named, else with no link option the window's own.
    Shared base;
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
        base.State.AppDir = env_.programDir;
        Read_Setting_File(base);
    }
    if (!request.serialLineOption.isEmpty() && request.linkKind == LinkKind::None &&
        base.Setting.Interface != InterfaceSerial)
        return usageError(QStringLiteral("option %1 applies to a serial link only, and the link "
                                         "is %2")
                              .arg(request.serialLineOption, targetNameOf(base.Setting)));
    const TargetPlan plan = planTargets(request, base.Setting);
    if (!plan.error.isEmpty())
        return usageError(plan.error);

    QList<TargetJob> jobs;
    QStringList names;
    QString number = request.serialNo;
    for (const LinkTarget& target : plan.targets) {
        jobs.append({target, number});
        names << target.name;
        if (!number.isEmpty())
            number = Next_Serial_No(number);
    }
    Console console(env_.err, env_.terminal, names, check.lines);

    BatchCommand command;
    command.command = request.command;
    command.nvBitImage = request.nvBitImage;
    if (request.command == CliCommand::Load) {
        if (!check.sound() && !request.force) {
            const FirmwareProblem first = check.problems.value(0);
            usageError(
                QStringLiteral("%1 fails the check with %2 problem(s), the first: %3%4 "
                               "(see vantello-cli check; --force loads it anyway)")
                    .arg(request.file, QString::number(check.problemCount()),
                         first.line ? QStringLiteral("line %1: ").arg(first.line) : QString(),
                         first.text));
            for (const TargetJob& job : jobs) {
                TargetResult refused;
                refused.target = job.target.name;
                refused.outcome = TargetOutcome::BadFile;
                refused.fileCrc32 = check.imageCrc32Text();
                if (request.json)
                    env_.out << jsonLine(refused.toJson()) << '\n';
            }
            env_.out.flush();
            return ExitUsage;
        }
        const QFileInfo file(request.file);
        command.firmwarePath = file.absoluteFilePath();
        command.blockSize = static_cast<int32_t>(
            std::min<int64_t>(blockSizeOf(file.size()), std::numeric_limits<int32_t>::max()));
        command.fileCrc32 = check.imageCrc32Text();
    }

    // Set before any target's thread starts, so every open reads them.
    for (const DeviceOverride& device : plan.overrides)
        qputenv(device.variable.constData(), device.path.toLocal8Bit());
    for (const TargetJob& job : jobs)
        if (!job.serialNo.isEmpty())
            console.note(QStringLiteral("%1: serial no. %2").arg(job.target.name, job.serialNo));

    Batch batch(command, jobs, env_.platforms, console, stop_);
    const QList<TargetResult> results = batch.run();
    if (request.json) {
        for (const TargetResult& result : results)
            env_.out << jsonLine(result.toJson()) << '\n';
        env_.out.flush();
    }
    return batchExitCode(results);
}
