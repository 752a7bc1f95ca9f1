// The printers of one run: each link option becomes a target with its own interface record,
// built on the base record (defaults or a settings file), and its own device map, in which a
// device given by path is the device of the port the record names. Two targets on one device
// and a parallel "device" that is a plain file are refused before anything is sent.
#pragma once

#include "core/RunState.h"
#include "platform/DeviceNames.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// The link option the targets were given with; only one kind per run.
enum class LinkKind { None, Lan, Serial, Lpt, Parport, Usb };

// What a front end asks of the printer links: the links themselves, or a settings file that
// names one, and the line options that apply to every target.
struct LinkRequest {
    QString settingsFile;
    LinkKind linkKind = LinkKind::None;
    QStringList links; // the link options' values, in the order given
    std::optional<int16_t> baudCode;
    std::optional<uint8_t> parity; // 0 none, 1 odd, 2 even
    std::optional<uint8_t> dataBits;
    bool reply = false;
    std::optional<bool> addCR;
    QString serialLineOption; // the first serial-line option given ("--baud", ...), or ""
};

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
TargetPlan planTargets(const LinkRequest& request, const InterfaceSetting& base,
                       const DeviceMap& environment);

// The targets of a link command: on the settings file the request names, else with no link
// option on the window's own settings file in programDir, else on the defaults.
TargetPlan planLinks(const LinkRequest& request, const QString& programDir,
                     const DeviceMap& devices);

// Why the device a target's link names cannot be used now: "no such device", "permission
// denied" (from errno), or "" when it can or the link is not a device (the LAN). A run asks
// before any number is reserved, so a name that matches nothing spends none.
QString deviceProblem(const LinkTarget& target);

// How a front end checks the targets' devices: deviceProblem, or a test's own.
using DeviceCheck = std::function<QString(const LinkTarget& target)>;

// A name as a message shows it: one that runs past a line is cut, its end marked.
QString shownName(const QString& name);

// The target name of a record's own link, as a settings file gives it.
QString targetNameOf(const InterfaceSetting& setting);
