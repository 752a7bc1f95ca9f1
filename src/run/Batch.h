// A batch: every target's whole command at once, each on a QThread of its own with its own
// event loop, records, pacer, clock and links. The targets share only the read-only firmware
// file and the console; one failing does not stop the others.
#pragma once

#include "cli/Console.h"
#include "run/TargetPlatform.h"
#include "run/TargetRun.h"

#include <atomic>

class Batch {
public:
    // stop: set from any thread (a signal, a test) to end every target early.
    Batch(BatchCommand command, QList<TargetJob> jobs, TargetPlatformFactory platforms,
          Console& console, const std::atomic<bool>& stop);

    // Runs all targets and returns their results in the order given. The calling thread's
    // event loop runs meanwhile, and redraws the console's progress lines ten times a second.
    QList<TargetResult> run();

private:
    BatchCommand command_;
    QList<TargetJob> jobs_;
    TargetPlatformFactory platforms_;
    Console& console_;
    const std::atomic<bool>& stop_;
};
