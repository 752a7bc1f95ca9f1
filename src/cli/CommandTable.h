// The console's commands, one unit each, chosen from one table by the command the command line
// names. Each runner takes the parsed request, the environment and the stop request, and
// returns the exit code.
#pragma once

#include "cli/CliEnvironment.h"
#include "cli/CliOptions.h"

#include <atomic>

using CommandRunner = int (*)(const CliRequest& request, CliEnvironment& env,
                              const std::atomic<bool>& stop);

// The runner of a command; nullptr for CliCommand::None.
CommandRunner commandRunner(CliCommand command);
