// The station loop: one printer link at a production station. The operator connects a printer
// and presses Enter, or with --when-plugged just plugs it in (a USB or serial link); it is loaded
// and stamped with the ledger's next number and the result is shown in large plain words, until
// q or Ctrl+C ends the loop with a summary.
#pragma once

#include "cli/CliEnvironment.h"
#include "cli/CliOptions.h"
#include "run/LinkTargets.h"

#include <atomic>

// request: the station command (firmware file, --ledger, --force, --expect-crc32,
// --when-plugged). The firmware file is checked and read once, here: a file changed on disk
// later is not what the station loads. Reads the operator's lines from standard input; with
// --when-plugged it also watches the link through env.plugPlatforms. Returns the exit code.
int runStation(const CliRequest& request, const LinkTarget& target, CliEnvironment& env,
               const std::atomic<bool>& stop);

// The station command: its one printer link, then runStation.
int runStationCommand(const CliRequest& request, CliEnvironment& env,
                      const std::atomic<bool>& stop);
