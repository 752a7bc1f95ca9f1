// The console's commands, one unit each, in one table: the word that names a command, how
// --help describes it, and the runner that does it. Each runner takes the parsed request, the
// environment and the stop request, and returns the exit code.
#pragma once

#include "cli/CliEnvironment.h"
#include "cli/CliOptions.h"

#include <QHash>
#include <QString>

#include <atomic>

using CommandRunner = int (*)(const CliRequest& request, CliEnvironment& env,
                              const std::atomic<bool>& stop);

// The command a word names, for every command the loader's command line reads.
const QHash<QString, CliCommand>& commandWords();

// The runner of a command; nullptr for CliCommand::None.
CommandRunner commandRunner(CliCommand command);

// The Commands section of --help: each command's synopsis and what it does.
QString commandsHelp();
