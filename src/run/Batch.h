// A batch: the job's command on every target at once, each on a QThread of its own with its
// own event loop, records, pacer, clock and links. The targets share only the job (the
// read-only firmware snapshot) and the run's events; one failing does not stop the others.
#pragma once

#include "run/LoadJob.h"
#include "run/RunEvents.h"
#include "run/TargetPlatform.h"
#include "run/TargetResult.h"

#include <QStringList>

#include <atomic>

class Batch {
public:
    // stop: set from any thread (a signal, a test) to end every target early.
    Batch(const LoadJob& job, TargetPlatformFactory platforms, RunEvents& events,
          const std::atomic<bool>& stop);

    // Runs all targets, target i with serialNos[i] ("" or missing: no number), and returns
    // their results in the job's order. The calling thread's event loop runs meanwhile.
    QList<TargetResult> run(const QStringList& serialNos = {});

private:
    const LoadJob& job_;
    TargetPlatformFactory platforms_;
    RunEvents& events_;
    const std::atomic<bool>& stop_;
};
