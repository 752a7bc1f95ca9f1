// The printers of one run: each link option becomes a target with its own interface record,
// built on the base record (defaults or a settings file). A device given by path takes a free
// COMn / LPTn number whose VANTELLO_* variable then names it, so the transports open it as
// the window would open that port.
#pragma once

#include "cli/CliOptions.h"
#include "core/RunState.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct LinkTarget {
    QString name; // "lan:127.0.0.1:9100", "serial:/dev/ttyUSB0", "lpt:LPT1", ...
    InterfaceSetting setting;
};

// A VANTELLO_* variable to set before any link opens.
struct DeviceOverride {
    QByteArray variable;
    QString path;
};

struct TargetPlan {
    QList<LinkTarget> targets;
    QList<DeviceOverride> overrides;
    QString error; // why the links cannot be used; no targets then
};

// The targets of the request's link options with its serial and line-end options applied;
// with no link option, the one target the base record names.
TargetPlan planTargets(const CliRequest& request, const InterfaceSetting& base);

// The target name of a record's own link, as a settings file gives it.
QString targetNameOf(const InterfaceSetting& setting);
