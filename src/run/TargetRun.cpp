#include "run/TargetRun.h"

#include "commands/PrinterCommands.h"
#include "run/RecordedMessages.h"
#include "run/TargetEvents.h"

#include <vector>

namespace {
// The stages a command runs, each with what became of it.
struct StageVerdict {
    LoadStage stage;
    std::optional<StageOutcome>& outcome;
};

// The run's own words for a failure the window shows no message for.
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

TargetResult runTarget(const LoadJob& job, int index, const QString& serialNo,
                       TargetPlatform& platform, const std::atomic<bool>& stop, RunEvents& events) {
    const LinkTarget& target = job.targets[index];
    Shared shared;
    Init_Setting(shared);
    shared.Setting = target.setting;
    shared.State.BlockSize = job.blockSize;

    Pacer pacer(platform.clock(), platform.pump());
    pacer.watchStop(&stop);
    RecordedMessages messages;
    NoPointer pointer;
    TargetEvents view(events, index, platform.clock());
    LinkCore link(shared, messages);
    link.watchStop(&stop);
    const DeviceMap devices = devicesNow(target);
    platform.wire(shared, pacer, link, messages, devices, job.serialWrite);
    // A printer that holds part of its firmware, or was told to stop, is never stamped.
    PrinterCommands commands(shared, pacer, link, messages, pointer, view, nullptr,
                             StampRule::AfterCompleteLoad);

    TargetResult result;
    const double start = platform.clock().seconds();
    std::vector<StageVerdict> stages;
    if (job.command == JobCommand::ClearNv) {
        stages.push_back({LoadStage::NvClear, result.clearNv});
        if (job.nvBitImage)
            commands.nvClear().MnuSetFMClearNVBI_Click();
        else
            commands.nvClear().MnuSetFMClearNVUser_Click();
    } else {
        if (job.command == JobCommand::Load)
            stages.push_back({LoadStage::Firmware, result.load});
        if (!serialNo.isEmpty())
            stages.push_back({LoadStage::SerialNo, result.stamp});
        // One number per target: the next one is the run's business. Every printer gets the
        // one snapshot that was checked.
        commands.sequence().start(
            {serialNo, !serialNo.isEmpty(), job.command == JobCommand::Stamp, &job.firmware});
    }
    if (link.lockState() == LinkLock::Unlocked)
        events.warning(link.lockProblem());

    result.target = target.name;
    result.numberGiven = serialNo;
    result.seconds = platform.clock().seconds() - start;
    result.bytesSent = link.confirmedBytes();
    result.linesSent = view.linesWithin(result.bytesSent);
    result.serialNo = view.stampedNumber();
    result.fileCrc32 = job.fileCrc32();
    result.forced = job.forced();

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
        // The window's code 00 stands for any port in use; a run can say by whom, or
        // which lock file is in the way.
        if (link.lockState() == LinkLock::InUse)
            result.message = QStringLiteral("in use by another loader");
        else if (link.lockState() == LinkLock::Unusable)
            result.message = link.lockProblem();
        // The window's code is the printer's status byte; the run says what it means.
        else if (const QString state = link.printerState(); !state.isEmpty())
            result.message += QStringLiteral(" (%1)").arg(state);
        else if (!target.usbName.isEmpty() && devices.usbPrinterPath().isEmpty())
            result.message +=
                QStringLiteral(" (no USB printer is named %1)").arg(shownName(target.usbName));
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
