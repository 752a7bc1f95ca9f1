/*
 * Turns a request's link options into targets, each with a full interface record of its own.
 * planTargets puts the shared options on a copy of the base record, then takes one of three ways:
 * the base record's own link, one target per LAN address, or one per serial or parallel device.
 * Devices need a port number, so their ports are all settled before the first target is built.
 * Nothing is opened or set here: variables that must name a device path are returned as overrides,
 * for the caller to set before a link opens.
 */
#include "cli/LinkTargets.h"

#include "platform/DeviceNames.h"
#include "transports/NetworkTransport.h"
#include "transports/ParallelTransport.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace {
constexpr int DefaultLanPort = 9100;

// The port numbers and the device paths of one kind of device link.
struct DeviceKind {
    QString prefix;   // "COM" or "LPT"
    // Also the upper digit of portNamed's pattern, so it has to stay a single digit.
    int ports;        // 4 or 3
    // %1 takes the port number: port 2 gives "VANTELLO_COM2".
    QString variable; // "VANTELLO_COM%1", ...
    // The path a port number stands for at the moment of the call; planTargets compares it with
    // the path the user typed.
    std::function<QString(int)> currentPath;
};

// planTargets deals with None and Lan before it calls this. Every kind but Serial and Lpt gets the
// last row, whose path is found through the port's base address.
DeviceKind deviceKindOf(LinkKind kind) {
    switch (kind) {
    case LinkKind::Serial:
        return {QStringLiteral("COM"), 4, QStringLiteral("VANTELLO_COM%1"),
                [](int n) { return serialDevicePath(n); }};
    case LinkKind::Lpt:
        return {QStringLiteral("LPT"), 3, QStringLiteral("VANTELLO_LPT%1"),
                [](int n) { return parallelDevicePath(lptDeviceName(static_cast<uint8_t>(n))); }};
    default:
        return {QStringLiteral("LPT"), 3, QStringLiteral("VANTELLO_PARPORT%1"), [](int n) {
                    return parportDevicePath(
                        static_cast<uint16_t>(lptBase(static_cast<uint8_t>(n))));
                }};
    }
}

// The port number a device is named by ("COM2", "LPT1", "LPT1:"), or 0.
int portNamed(const QString& device, const DeviceKind& kind) {
    // For serial links this is "^COM([1-4]):?$" in either case: "com2" gives 2, while "COM5" does
    // not match, gives 0 and is then treated as a path.
    const QRegularExpression name(QStringLiteral("^%1([1-%2]):?$").arg(kind.prefix).arg(kind.ports),
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = name.match(device);
    // The pattern allows a closing colon for both prefixes, but only LPT may have one.
    if (!m.hasMatch() || (kind.prefix == u"COM" && device.endsWith(u':')))
        return 0;
    return m.captured(1).toInt();
}

// "HOST[:PORT]" with an IPv4 host into the record; false when either part is not usable.
bool readLanAddress(const QString& text, InterfaceSetting& setting) {
    // Checks the shape only; three digits can still exceed 255 and five can exceed 65535, so the
    // ranges are tested below.
    static const QRegularExpression address(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch m = address.match(text);
    if (!m.hasMatch())
        return false;
    for (int i = 0; i < 4; ++i) {
        const int octet = m.captured(i + 1).toInt();
        if (octet > 255)
            return false;
        // Octets are stored as they are read, so a refused address can leave the record half
        // changed. The caller passes a copy and drops it on failure.
        setting.LANPrnIP[i] = static_cast<int16_t>(octet);
    }
    const int port = m.captured(5).isEmpty() ? DefaultLanPort : m.captured(5).toInt();
    if (port < 1 || port > 65535)
        return false;
    // Ports above 32767 wrap in the 16-bit field; the socket reads it back unsigned.
    setting.LANSendPort = static_cast<int16_t>(port);
    return true;
}

// The cast undoes the wrap in the 16-bit field: port 40000 is stored as -25536 and comes out as
// 40000 again.
QString lanName(const InterfaceSetting& s) {
    return QStringLiteral("lan:%1:%2")
        .arg(hostText(s.LANPrnIP))
        .arg(static_cast<uint16_t>(s.LANSendPort));
}
} // namespace

QString targetNameOf(const InterfaceSetting& setting) {
    switch (setting.Interface) {
    case InterfaceSerial:
        return QStringLiteral("serial:COM%1").arg(setting.COMPort);
    case InterfaceParallel:
        // The same LPT number can be reached in two ways; VirtualLPT tells which, and the name's
        // prefix shows it.
        return (isSet(setting.VirtualLPT) ? QStringLiteral("lpt:LPT%1")
                                          : QStringLiteral("parport:LPT%1"))
            .arg(setting.LPTPort);
    case InterfaceLan:
        return lanName(setting);
    default:
        return QStringLiteral("usb:");
    }
}

TargetPlan planTargets(const CliRequest& request, const InterfaceSetting& base) {
    TargetPlan plan;
    InterfaceSetting common = base;
    // An option that was not given leaves the base record's value alone. reply can only switch its
    // flag on, whereas addCR has three cases: absent keeps CRCode, true sets it, false clears it.
    if (request.baudCode)
        common.COMBaud = *request.baudCode;
    if (request.parity)
        common.COMParity = *request.parity;
    if (request.dataBits)
        common.COMBitLen = *request.dataBits;
    if (request.reply)
        common.COMResponse = FlagSet;
    if (request.addCR)
        common.CRCode = *request.addCR ? FlagSet : FlagClear;

    if (request.linkKind == LinkKind::None) {
        // The base address is worked out anew from the port number, so the two agree whatever the
        // base record held.
        if (common.Interface == InterfaceParallel)
            common.LPTBase = lptBase(common.LPTPort);
        plan.targets << LinkTarget{targetNameOf(common), common};
        return plan;
    }

    if (request.linkKind == LinkKind::Lan) {
        QSet<QString> seen;
        for (const QString& text : request.links) {
            InterfaceSetting s = common;
            s.Interface = InterfaceLan;
            if (!readLanAddress(text, s)) {
                plan.error = QStringLiteral("bad printer address %1 (IPv4 HOST[:PORT])").arg(text);
                return plan;
            }
            const QString name = lanName(s);
            if (seen.contains(name)) {
                plan.error = QStringLiteral("printer %1 given twice").arg(text);
                return plan;
            }
            seen.insert(name);
            plan.targets << LinkTarget{name, s};
        }
        return plan;
    }

    const DeviceKind kind = deviceKindOf(request.linkKind);
    const QString namePrefix = request.linkKind == LinkKind::Serial ? QStringLiteral("serial:")
                               : request.linkKind == LinkKind::Lpt  ? QStringLiteral("lpt:")
                                                                    : QStringLiteral("parport:");
    // Ports named outright are taken first; each path then takes the port that already
    // names it, else the lowest free one.
    QList<int> ports(request.links.size(), 0);
    QSet<int> taken;
    for (qsizetype i = 0; i < request.links.size(); ++i) {
        ports[i] = portNamed(request.links[i], kind);
        // A path has port 0 here and is left out of the duplicate test. The 0 that then enters
        // taken blocks nothing, as the searches below start at 1.
        if (ports[i] && taken.contains(ports[i])) {
            plan.error = QStringLiteral("port %1 given twice").arg(request.links[i]);
            return plan;
        }
        taken.insert(ports[i]);
    }
    for (qsizetype i = 0; i < request.links.size(); ++i) {
        if (ports[i])
            continue;
        const QString& path = request.links[i];
        // A port that already names the path needs no override.
        for (int n = 1; n <= kind.ports && !ports[i]; ++n)
            if (!taken.contains(n) && kind.currentPath(n) == path)
                ports[i] = n;
        // With links COM1 and /dev/ttyUSB0, and no free port naming that path, COM1 keeps 1 and
        // the path gets 2, with VANTELLO_COM2 set to /dev/ttyUSB0.
        for (int n = 1; n <= kind.ports && !ports[i]; ++n) {
            if (!taken.contains(n)) {
                ports[i] = n;
                plan.overrides << DeviceOverride{kind.variable.arg(n).toLatin1(), path};
            }
        }
        if (!ports[i]) {
            plan.error = QStringLiteral("%1: at most %2 ports of this kind at once, each once")
                             .arg(path, QString::number(kind.ports));
            // Overrides collected for earlier links are dropped, so a failed plan asks for no
            // variable to be set.
            plan.overrides.clear();
            return plan;
        }
        taken.insert(ports[i]);
    }
    for (qsizetype i = 0; i < request.links.size(); ++i) {
        InterfaceSetting s = common;
        if (request.linkKind == LinkKind::Serial) {
            s.Interface = InterfaceSerial;
            s.COMPort = static_cast<uint8_t>(ports[i]);
        } else {
            s.Interface = InterfaceParallel;
            s.LPTPort = static_cast<uint8_t>(ports[i]);
            s.LPTBase = lptBase(s.LPTPort);
            s.VirtualLPT = request.linkKind == LinkKind::Lpt ? FlagSet : FlagClear;
        }
        // Named by what the user typed, not by the port number assigned above.
        plan.targets << LinkTarget{namePrefix + request.links[i], s};
    }
    return plan;
}
