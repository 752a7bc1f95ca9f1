#include "cli/CliRun.h"

#include "BuildConfig.h"
#include "cli/Batch.h"
#include "cli/CliOptions.h"
#include "cli/FirmwareCheck.h"
#include "cli/LinkTargets.h"
#include "cli/PortListText.h"
#include "commands/SerialNumber.h"
#include "core/VersionText.h"
#include "settings/FirmwareSelection.h"
#include "settings/SettingsFile.h"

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

int CliRun::usageError(const QString& text) {
    env_.err << "vantello-cli: error: " << text << Qt::endl;
    return ExitUsage;
}

int CliRun::run(const QStringList& arguments) {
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
        readSettingFileFrom(request.settingsFile, base);
    } else if (request.linkKind == LinkKind::None) {
        base.State.AppDir = env_.programDir;
        Read_Setting_File(base);
    }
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
    command.serialWrite = request.serialWrite;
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
