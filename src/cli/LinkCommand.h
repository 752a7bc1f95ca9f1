// load, stamp and clear-nv: one command run as a batch over the request's printer links, with
// the serial numbers from --serial-no or from the ledger, and each target's result.
#pragma once

#include "cli/CliEnvironment.h"
#include "cli/CliOptions.h"

#include <atomic>

int runLinkCommand(const CliRequest& request, CliEnvironment& env, const std::atomic<bool>& stop);
