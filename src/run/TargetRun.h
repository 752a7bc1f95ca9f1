// One target's whole command on the calling thread, through the engine exactly as the window
// runs it: START (with "Add Serial No." ticked for a number, "Load only Serial No." marked for
// a stamp) or an NV clear, with the console's view, messages and pointer.
#pragma once

#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "core/FirmwareSnapshot.h"
#include "run/LinkTargets.h"
#include "run/TargetPlatform.h"
#include "run/TargetResult.h"

#include <atomic>

// What every target of a batch runs.
struct BatchCommand {
    CliCommand command = CliCommand::Load; // Load, Stamp or ClearNv
    FirmwareSnapshot firmware;             // load: the file as read and checked at the start
    int32_t blockSize = 0;                 // load: the progress block of the file's length
    bool nvBitImage = false;               // clear-nv
    SerialWrite serialWrite = SerialWrite::Auto;
};

struct TargetJob {
    LinkTarget target;
    QString serialNo; // the number for this printer, or ""
};

// The first fault of a firmware file that is loaded although it fails the check (--force), or
// nullopt for a sound file.
std::optional<QString> forcedFault(const FirmwareCheckReport& check);

// Runs the command for one target; `stop` ends it early (see Pacer::watchStop).
TargetResult runTarget(const BatchCommand& command, const TargetJob& job, TargetPlatform& platform,
                       const std::atomic<bool>& stop, Console& console, int index);
