// load, stamp and clear-nv: one command run as a batch over the request's printer links, with
// the serial numbers from --serial-no or from the ledger, and each target's result.
#pragma once

#include "cli/CliEnvironment.h"
#include "cli/CliOptions.h"
#include "run/LoadJob.h"

#include <atomic>

// The job a command line asks for (load, stamp, clear-nv or the station's load).
JobRequest jobRequestOf(const CliRequest& request);

int runLinkCommand(const CliRequest& request, CliEnvironment& env, const std::atomic<bool>& stop);
