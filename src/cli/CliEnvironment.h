// What every console command is handed: where results and the log go, where the window's own
// settings file is looked for, and how a target's platform is made.
#pragma once

#include "platform/DeviceNames.h"
#include "platform/TextOutput.h"
#include "run/LinkTargets.h"
#include "run/PlugPlatform.h"
#include "run/TargetPlatform.h"

#include <QString>
#include <QTextStream>

struct CliEnvironment {
    QTextStream& out;   // results: JSON, the check's report, the port list, help, version
    TextOutput& err;    // progress, log lines, errors; never waited for
    bool terminal;      // err is a terminal: progress lines are redrawn in place
    QString programDir; // where Vantello.ini is looked for, as the window does
    TargetPlatformFactory platforms;
    DeviceMap devices; // where the ports the window names live, read once by main
    DeviceCheck checkDevice = deviceProblem; // each target's device, before any number
    PlugPlatformFactory plugPlatforms = makeLinuxPlugPlatform; // station --when-plugged
};
