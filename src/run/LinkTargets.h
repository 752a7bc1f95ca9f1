// The printers of one run: each link option becomes a target with its own interface record,
// built on the base record (defaults or a settings file), and its own device map, in which a
// device given by path is the device of the port the record names. Two targets on one device
// and a parallel "device" that is a plain file are refused before anything is sent.
#pragma once

#include "cli/CliOptions.h"
#include "core/RunState.h"
#include "platform/DeviceNames.h"

#include <QList>
#include <QString>

struct LinkTarget {
    QString name; // "lan:127.0.0.1:9100", "serial:/dev/ttyUSB0", "lpt:LPT1", ...
    InterfaceSetting setting;
    DeviceMap devices; // where the target's ports live
    QString usbName;   // a USB printer's name as given (serial number, port path or node)
};

// The target's device map as it stands now: a USB printer's name is looked up again, since
// the printer may have been re-plugged (and found under another node) since the run began.
DeviceMap devicesNow(const LinkTarget& target);

struct TargetPlan {
    QList<LinkTarget> targets;
    QString error; // why the links cannot be used; no targets then
};

// The targets of the request's link options with its serial and line-end options applied;
// with no link option, the one target the base record names. environment: the device map the
// environment gives, on which each target's own is built.
TargetPlan planTargets(const CliRequest& request, const InterfaceSetting& base,
                       const DeviceMap& environment);

// The targets of a link command: on the settings file the request names, else with no link
// option on the window's own settings file in programDir, else on the defaults.
TargetPlan planLinks(const CliRequest& request, const QString& programDir,
                     const DeviceMap& devices);

// The target name of a record's own link, as a settings file gives it.
QString targetNameOf(const InterfaceSetting& setting);
