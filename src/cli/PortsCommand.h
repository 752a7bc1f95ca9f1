// ports: the serial and parallel ports and USB printers this machine has, and whether the user
// may open them, as text or JSON.
#pragma once

#include "cli/CliEnvironment.h"
#include "cli/CliOptions.h"

#include <atomic>

int runPortsCommand(const CliRequest& request, CliEnvironment& env, const std::atomic<bool>& stop);
