// check FILE: the firmware file's check report, as text or JSON; no link is used.
#pragma once

#include "cli/CliEnvironment.h"
#include "cli/CliOptions.h"

#include <atomic>

int runCheckCommand(const CliRequest& request, CliEnvironment& env, const std::atomic<bool>& stop);
