#include "cli/TargetRun.h"

#include "cli/ConsoleLoadView.h"
#include "cli/ConsoleMessages.h"
#include "cli/CountingTransport.h"
#include "commands/NvClear.h"
#include "commands/SerialNumber.h"
#include "core/LoadSequence.h"
#include "core/Numbers.h"

TargetResult runTarget(const BatchCommand& command, const TargetJob& job, TargetPlatform& platform,
                       const std::atomic<bool>& stop, Console& console, int index) {
    Shared shared;
    Init_Setting(shared);
    shared.Setting = job.target.setting;
    shared.State.FirmwarePath = command.firmwarePath;
    shared.State.BlockSize = command.blockSize;

    Pacer pacer(platform.clock(), platform.pump());
    pacer.watchStop(&stop);
    ConsoleMessages messages;
    ConsolePointer pointer;
    ConsoleLoadView view(console, index, platform.clock(), job.serialNo,
                         command.command == CliCommand::Stamp);
    LinkCore link(shared, messages);
    link.watchStop(&stop);
    Transport* transport = platform.wire(shared, pacer, link, messages);
    std::optional<CountingTransport> counter;
    if (transport) {
        counter.emplace(shared, *transport);
        link.setTransport(shared.Setting.Interface, &*counter);
    }

    CommandGuard guard;
    const double start = platform.clock().seconds();
    if (command.command == CliCommand::ClearNv) {
        view.showStage(QStringLiteral("clearing NV"));
        NvClear clear(shared, pacer, link, guard, pointer, view);
        if (command.nvBitImage)
            clear.MnuSetFMClearNVBI_Click();
        else
            clear.MnuSetFMClearNVUser_Click();
    } else {
        LoadSequence sequence(shared, pacer, link, guard, messages, pointer, view);
        SerialNumberStage stamp(pacer, link, view);
        sequence.setSerialNoStage(&stamp);
        sequence.CmdStart_Click();
    }

    TargetResult result;
    result.target = job.target.name;
    result.seconds = platform.clock().seconds() - start;
    result.linesSent = view.linesSent();
    result.bytesSent = counter ? counter->bytesSent() : 0;
    if (command.command == CliCommand::Load)
        result.fileCrc32 = command.fileCrc32;
    if (stop.load()) {
        result.outcome = TargetOutcome::Interrupted;
    } else if (!messages.shown().isEmpty()) {
        result.message = messages.shown().first().text;
        result.outcome = outcomeOfMessage(result.message);
        // The window's code 00 stands for any port in use; the console can say by whom.
        if (link.linkInUse())
            result.message = QStringLiteral("in use by another loader");
    } else if (isSet(shared.State.ErrFlag)) {
        // A send that failed without a message of its own (the stamp image, the NV printout,
        // a printer not ready after an NV clear) still fails the command.
        result.outcome = TargetOutcome::Failed;
    } else if (view.stampDone()) {
        result.serialNo = trimBlanks(job.serialNo);
    }
    return result;
}
