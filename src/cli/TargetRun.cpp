#include "cli/TargetRun.h"

#include "cli/ConsoleLoadView.h"
#include "cli/ConsoleMessages.h"
#include "commands/PrinterCommands.h"

#include <vector>

namespace {
// The stages a command runs, each with what became of it.
struct StageVerdict {
    LoadStage stage;
    std::optional<StageOutcome>& outcome;
};

// The console's own words for a failure the window shows no message for.
QString silentFailureText(LoadStage stage, const StageReport& report) {
    switch (stage) {
    case LoadStage::Firmware:
        return report.started ? QStringLiteral("the printer did not take every line")
                              : QStringLiteral("the printer was not ready for the firmware");
    case LoadStage::SerialNo:
        return report.started ? QStringLiteral("the printer did not take the serial number")
                              : QStringLiteral("the printer was not ready for the serial number");
    case LoadStage::NvClear:
        return QStringLiteral("the printer did not take the NV clear and its printout");
    }
    return {};
}
} // namespace

std::optional<QString> forcedFault(const FirmwareCheckReport& check) {
    if (check.sound())
        return std::nullopt;
    return check.problems.value(0).placed();
}

TargetResult runTarget(const BatchCommand& command, const TargetJob& job, TargetPlatform& platform,
                       const std::atomic<bool>& stop, Console& console, int index) {
    Shared shared;
    Init_Setting(shared);
    shared.Setting = job.target.setting;
    shared.State.FirmwarePath = command.firmware.check.path;
    shared.State.BlockSize = command.blockSize;

    Pacer pacer(platform.clock(), platform.pump());
    pacer.watchStop(&stop);
    ConsoleMessages messages;
    ConsolePointer pointer;
    ConsoleLoadView view(console, index, platform.clock());
    LinkCore link(shared, messages);
    link.watchStop(&stop);
    const DeviceMap devices = devicesNow(job.target);
    platform.wire(shared, pacer, link, messages, devices, command.serialWrite);
    // A printer that holds part of its firmware, or was told to stop, is never stamped.
    PrinterCommands commands(shared, pacer, link, messages, pointer, view, nullptr,
                             StampRule::AfterCompleteLoad);
    // Every printer gets the one snapshot that was checked.
    commands.sequence().setFirmwareSource([&command](const QString&) { return command.firmware; });

    TargetResult result;
    const double start = platform.clock().seconds();
    std::vector<StageVerdict> stages;
    if (command.command == CliCommand::ClearNv) {
        stages.push_back({LoadStage::NvClear, result.clearNv});
        if (command.nvBitImage)
            commands.nvClear().MnuSetFMClearNVBI_Click();
        else
            commands.nvClear().MnuSetFMClearNVUser_Click();
    } else {
        if (command.command == CliCommand::Load)
            stages.push_back({LoadStage::Firmware, result.load});
        if (!job.serialNo.isEmpty())
            stages.push_back({LoadStage::SerialNo, result.stamp});
        // The console runs one number per target: the next one is the batch's business.
        commands.sequence().CmdStart_Click(
            {job.serialNo, !job.serialNo.isEmpty(), command.command == CliCommand::Stamp});
    }
    if (link.lockState() == LinkLock::Unlocked)
        console.note(QStringLiteral("warning: ") + link.lockProblem());

    result.target = job.target.name;
    result.seconds = platform.clock().seconds() - start;
    result.bytesSent = link.confirmedBytes();
    result.linesSent = view.linesWithin(result.bytesSent);
    result.serialNo = view.stampedNumber();
    if (command.command == CliCommand::Load) {
        result.fileCrc32 = command.firmware.check.imageCrc32Text();
        result.forced = forcedFault(command.firmware.check);
    }

    bool allCompleted = true;
    const StageVerdict* firstIncomplete = nullptr;
    for (const StageVerdict& s : stages) {
        const StageReport& report = view.stage(s.stage);
        s.outcome = !report.started    ? StageOutcome::NotRun
                    : report.completed ? StageOutcome::Ok
                    : stop.load()      ? StageOutcome::Interrupted
                                       : StageOutcome::Failed;
        if (!report.completed && !firstIncomplete)
            firstIncomplete = &s;
        allCompleted = allCompleted && report.completed;
    }
    if (allCompleted)
        return result;
    if (stop.load()) {
        result.outcome = TargetOutcome::Interrupted;
        return result;
    }
    if (!messages.shown().isEmpty()) {
        result.message = messages.shown().first().text;
        result.outcome = outcomeOfMessage(messages.shown().first().id);
        // The window's code 00 stands for any port in use; the console can say by whom, or
        // which lock file is in the way.
        if (link.lockState() == LinkLock::InUse)
            result.message = QStringLiteral("in use by another loader");
        else if (link.lockState() == LinkLock::Unusable)
            result.message = link.lockProblem();
        // The window's code is the printer's status byte; the console says what it means.
        else if (const QString state = link.printerState(); !state.isEmpty())
            result.message += QStringLiteral(" (%1)").arg(state);
        else if (!job.target.usbName.isEmpty() && devices.usbPrinterPath().isEmpty())
            result.message +=
                QStringLiteral(" (no USB printer is named %1)").arg(job.target.usbName);
    } else {
        result.message =
            silentFailureText(firstIncomplete->stage, view.stage(firstIncomplete->stage));
        result.outcome = TargetOutcome::Failed;
    }
    // Exit 1 promises that bytes may have reached the printer; when none did, the run can be
    // repeated safely, as after a link that would not open.
    if (result.outcome == TargetOutcome::Failed && link.dispatchedBytes() == 0 &&
        result.bytesSent == 0)
        result.outcome = TargetOutcome::OpenFailed;
    return result;
}
