// One target's whole command on the calling thread, through the engine exactly as the window
// runs it: START (with "Add Serial No." ticked for a number, "Load only Serial No." marked for
// a stamp) or an NV clear, with recorded messages and no pointer.
#pragma once

#include "run/LoadJob.h"
#include "run/RunEvents.h"
#include "run/TargetPlatform.h"
#include "run/TargetResult.h"

#include <atomic>

// Runs the job's command on its target number index; serialNo: the number to stamp, or "".
// `stop` ends it early (see Pacer::watchStop).
TargetResult runTarget(const LoadJob& job, int index, const QString& serialNo,
                       TargetPlatform& platform, const std::atomic<bool>& stop, RunEvents& events);
