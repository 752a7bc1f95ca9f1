#include "cli/CommandTable.h"

#include "cli/CheckCommand.h"
#include "cli/LinkCommand.h"
#include "cli/PortsCommand.h"
#include "cli/Station.h"

#include <utility>

CommandRunner commandRunner(CliCommand command) {
    static const std::pair<CliCommand, CommandRunner> table[] = {
        {CliCommand::Load, runLinkCommand},    {CliCommand::Stamp, runLinkCommand},
        {CliCommand::ClearNv, runLinkCommand}, {CliCommand::Check, runCheckCommand},
        {CliCommand::Ports, runPortsCommand},  {CliCommand::Station, runStationCommand}};
    for (const auto& [name, runner] : table)
        if (name == command)
            return runner;
    return nullptr;
}
