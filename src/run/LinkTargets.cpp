/*
 * Turns the links a user asked for, or the settings file's link, into a list of load targets.
 * planLinks picks the base settings and passes them to planTargets, which lays the request's
 * options over them and gives each target its own copy of the settings and of the device map.
 * Later, devicesNow and deviceProblem work from such a target and look at the machine as it is at
 * that moment. A refusal travels back as text in the plan's error.
 */
#include "run/LinkTargets.h"

#include "platform/DeviceNames.h"
#include "platform/UsbPrinterList.h"
#include "platform/UsblpPort.h"
#include "settings/SettingsFile.h"
#include "transports/NetworkTransport.h"
#include "transports/ParallelTransport.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// Why a file cannot be read, or "" when it can.
QString unreadableReason(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1: no such file").arg(path);
    if (!info.isFile())
        return QStringLiteral("%1: not a regular file").arg(path);
    if (!info.isReadable())
        return QStringLiteral("%1: cannot be read").arg(path);
    return {};
}

constexpr int DefaultLanPort = 9100;
constexpr unsigned MemoryDevicesMajor = 1; // /dev/null, /dev/zero, /dev/full, ...

// The port numbers of one kind of device link and how a target's device map names them.
struct DeviceKind {
    QString prefix; // "COM" or "LPT"
    int ports;      // 4 or 3
    std::function<QString(const DeviceMap&, int)> path;
    std::function<void(DeviceMap&, int, const QString&)> name;
};

// USB has no port numbers, so its prefix is empty, its count is 0 and its functions ignore n. The
// default case serves Parport, whose devices are looked up by base address; None and Lan never get
// here, as planTargets returns before.
DeviceKind deviceKindOf(LinkKind kind) {
    switch (kind) {
    case LinkKind::Serial:
        return {QStringLiteral("COM"), 4, [](const DeviceMap& m, int n) { return m.serialPath(n); },
                [](DeviceMap& m, int n, const QString& path) { m.setSerial(n, path); }};
    case LinkKind::Usb:
        return {QString(), 0, [](const DeviceMap& m, int) { return m.usbPrinterPath(); },
                [](DeviceMap& m, int, const QString& path) { m.setUsbPrinter(path); }};
    case LinkKind::Lpt:
        return {QStringLiteral("LPT"), 3,
                [](const DeviceMap& m, int n) {
                    return m.lptPath(lptDeviceName(static_cast<uint8_t>(n)));
                },
                [](DeviceMap& m, int n, const QString& path) { m.setLpt(n, path); }};
    default:
        return {QStringLiteral("LPT"), 3,
                [](const DeviceMap& m, int n) {
                    return m.parportPath(static_cast<uint16_t>(lptBase(static_cast<uint8_t>(n))));
                },
                [](DeviceMap& m, int n, const QString& path) { m.setParport(n, path); }};
    }
}

// The port number a device is named by ("COM2", "LPT1", "LPT1:"), or 0.
int portNamed(const QString& device, const DeviceKind& kind) {
    // For LPT the pattern becomes ^LPT([1-3]):?$, so "lpt2:" gives 2, while "LPT4" gives 0 and is
    // then taken as a path.
    const QRegularExpression name(QStringLiteral("^%1([1-%2]):?$").arg(kind.prefix).arg(kind.ports),
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = name.match(device);
    // The closing colon is accepted for LPT names only; "COM2:" gives 0.
    if (!m.hasMatch() || (kind.prefix == u"COM" && device.endsWith(u':')))
        return 0;
    return m.captured(1).toInt();
}

// Which device node a path opens: two paths with the same key are the same device, whatever
// their names (COM1 and /dev/ttyS0, a link and its target). None for a path that is not there.
std::optional<std::pair<quint64, quint64>> deviceKeyOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // A device node is keyed by the device it stands for, so two nodes for one device match. The
    // leading 0 keeps these keys apart from those of other files, which lead with st_dev + 1.
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return std::pair<quint64, quint64>(0, st.st_rdev);
    return std::pair<quint64, quint64>(st.st_dev + 1, st.st_ino);
}

// Why a parallel device file cannot be a printer, or "": anything but a character device or a
// FIFO (the simulated printer's) would be overwritten, and a memory device swallows the load.
QString notAPrinterDevice(const QString& path) {
    struct stat st {};
    // A path that stat fails on is not refused here, so an absent device does not stop the
    // planning.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISFIFO(st.st_mode))
        return {};
    if (S_ISCHR(st.st_mode) && major(st.st_rdev) != MemoryDevicesMajor)
        return {};
    return QStringLiteral("%1: not a printer's device file (a character device or a FIFO)")
        .arg(shownName(path));
}

// "HOST[:PORT]" with an IPv4 host into the record; false when either part is not usable.
bool readLanAddress(const QString& text, InterfaceSetting& setting) {
    static const QRegularExpression address(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch m = address.match(text);
    if (!m.hasMatch())
        return false;
    // The pattern lets through octets up to 999, hence the range check. Octets are stored as they
    // are read, so after a false return the record may be half changed; planTargets passes a copy
    // and drops it.
    for (int i = 0; i < 4; ++i) {
        const int octet = m.captured(i + 1).toInt();
        if (octet > 255)
            return false;
        setting.LANPrnIP[i] = static_cast<int16_t>(octet);
    }
    // Without a port, group 5 is empty and the default applies. Five digits can reach 99999, so
    // the range is checked before the value is narrowed.
    const int port = m.captured(5).isEmpty() ? DefaultLanPort : m.captured(5).toInt();
    if (port < 1 || port > 65535)
        return false;
    // Ports above 32767 wrap in the 16-bit field; the socket reads it back unsigned.
    setting.LANSendPort = static_cast<int16_t>(port);
    return true;
}

// The cast undoes the 16-bit wrap: port 40000 is stored as -25536 and shown as 40000 again.
QString lanName(const InterfaceSetting& s) {
    return QStringLiteral("lan:%1:%2")
        .arg(hostText(s.LANPrnIP))
        .arg(static_cast<uint16_t>(s.LANSendPort));
}
} // namespace

// Names a target from its settings alone, for a link that came from the settings and not from the
// request. An interface that is not serial, parallel or LAN is named as USB.
QString targetNameOf(const InterfaceSetting& setting) {
    switch (setting.Interface) {
    case InterfaceSerial:
        return QStringLiteral("serial:COM%1").arg(setting.COMPort);
    case InterfaceParallel:
        return (isSet(setting.VirtualLPT) ? QStringLiteral("lpt:LPT%1")
                                          : QStringLiteral("parport:LPT%1"))
            .arg(setting.LPTPort);
    case InterfaceLan:
        return lanName(setting);
    default:
        return QStringLiteral("usb:");
    }
}

// Shortens long names for messages: from 81 characters on, the first 77 are kept and three dots
// follow, 80 in all.
QString shownName(const QString& name) {
    constexpr qsizetype MostShown = 80;
    if (name.size() <= MostShown)
        return name;
    return name.left(MostShown - 3) + QStringLiteral("...");
}

// Returns "" when the device can be read and written, and also for a LAN target, which has no
// device node to test. The test does not open the device, so an open may still fail.
QString deviceProblem(const LinkTarget& target) {
    const InterfaceSetting& s = target.setting;
    const DeviceMap devices = devicesNow(target);
    QString path;
    if (s.Interface == InterfaceSerial)
        path = devices.serialPath(s.COMPort);
    else if (s.Interface == InterfaceUsb)
        path = devices.usbPrinterPath();
    else if (s.Interface == InterfaceParallel && isSet(s.VirtualLPT))
        path = devices.lptPath(lptDeviceName(s.LPTPort));
    else if (s.Interface == InterfaceParallel)
        path = devices.parportPath(static_cast<uint16_t>(lptBase(s.LPTPort)));
    else
        return {};
    if (!path.isEmpty() && ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0)
        return {};
    // errno means something only if access was called; an empty path skips that call and counts as
    // a missing device.
    const int error = path.isEmpty() ? ENOENT : errno;
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return QStringLiteral("no such device");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("permission denied");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

DeviceMap devicesNow(const LinkTarget& target) {
    DeviceMap devices = target.devices;
    // The USB node is looked up again by name, because a printer plugged in anew may get another
    // node than the one planned. Without a USB name the planned map stands.
    if (!target.usbName.isEmpty())
        devices.setUsbPrinter(usbPrinterNode(target.usbName, listUsbPrinters()));
    return devices;
}

// Stops at the first bad link. The plan may then already hold targets from earlier links, so a
// caller has to look at error before using targets.
TargetPlan planTargets(const LinkRequest& request, const InterfaceSetting& base,
                       const DeviceMap& environment) {
    TargetPlan plan;
    InterfaceSetting common = base;
    if (request.baudCode)
        common.COMBaud = *request.baudCode;
    if (request.parity)
        common.COMParity = *request.parity;
    if (request.dataBits)
        common.COMBitLen = *request.dataBits;
    // reply can only switch the response on, whereas addCR, when given, sets or clears its flag.
    if (request.reply)
        common.COMResponse = FlagSet;
    if (request.addCR)
        common.CRCode = *request.addCR ? FlagSet : FlagClear;

    if (request.linkKind == LinkKind::None) {
        // The base address is derived from the port again, so the two agree whatever the settings
        // held.
        if (common.Interface == InterfaceParallel)
            common.LPTBase = lptBase(common.LPTPort);
        plan.targets << LinkTarget{targetNameOf(common), common, environment, {}};
        return plan;
    }

    if (request.linkKind == LinkKind::Lan) {
        QSet<QString> seen;
        for (const QString& text : request.links) {
            InterfaceSetting s = common;
            s.Interface = InterfaceLan;
            if (!readLanAddress(text, s)) {
                plan.error = QStringLiteral("bad printer address %1 (IPv4 HOST[:PORT])")
                                 .arg(shownName(text));
                return plan;
            }
            const QString name = lanName(s);
            // The comparison uses the name built from the parsed record, so an address without a
            // port and the same address with :9100 count as one printer.
            if (seen.contains(name)) {
                plan.error = QStringLiteral("printer %1 given twice").arg(shownName(text));
                return plan;
            }
            seen.insert(name);
            plan.targets << LinkTarget{name, s, environment, {}};
        }
        return plan;
    }

    const DeviceKind kind = deviceKindOf(request.linkKind);
    const bool usb = request.linkKind == LinkKind::Usb;
    const QString namePrefix = request.linkKind == LinkKind::Serial ? QStringLiteral("serial:")
                               : request.linkKind == LinkKind::Lpt  ? QStringLiteral("lpt:")
                               : usb                                ? QStringLiteral("usb:")
                                                                    : QStringLiteral("parport:");
    // A USB printer is named once, here: the node its name stands for now. One not found
    // (unplugged) has no node and fails to open.
    const QList<UsbPrinterEntry> usbPrinters = usb ? listUsbPrinters() : QList<UsbPrinterEntry>();
    // Each target has a device map of its own: a port named outright keeps its device, a path
    // becomes the device of port 1 (or of the port already naming it), so any number of
    // devices can be loaded at once.
    QMap<std::pair<quint64, quint64>, QString> devicesSeen;
    QSet<QString> pathsSeen;
    for (const QString& link : request.links) {
        DeviceMap devices = environment;
        int port = usb ? 0 : portNamed(link, kind);
        const QString path = port  ? kind.path(environment, port)
                             : usb ? usbPrinterNode(link, usbPrinters)
                                   : link;
        // Only a port name is refused for having no device. A USB printer that was not found also
        // has an empty path, but goes on and fails when opened.
        if (port && path.isEmpty()) {
            plan.error = QStringLiteral("%1: no such port").arg(link);
            return plan;
        }
        // Two serial paths such as /dev/ttyUSB0 and /dev/ttyUSB1 both become port 1, each in its
        // own map, and stay distinct by target name, which is built from the link. A USB link
        // takes this branch too, though its port number goes unused.
        if (!port) {
            port = 1;
            kind.name(devices, port, path);
        }
        // path is already resolved here, so a device reached through a name such as LPT1 is tested
        // as well as one given by path.
        if (request.linkKind == LinkKind::Lpt)
            if (const QString reason = notAPrinterDevice(path); !reason.isEmpty()) {
                plan.error = reason;
                return plan;
            }
        // The existence test comes first so that an unplugged printer is not reported as the wrong
        // kind of device.
        if (usb && QFileInfo::exists(path) && !UsblpPort().isUsbPrinter(path)) {
            plan.error =
                QStringLiteral("%1: not a USB printer (a /dev/usb/lpN node)").arg(shownName(path));
            return plan;
        }
        // The key finds one device under two names. A path that is not there has no key, so
        // pathsSeen catches it when it is repeated literally. Empty paths are left out, or two
        // unplugged USB printers would pass for the same device.
        const auto key = deviceKeyOf(path);
        const QString first = key ? devicesSeen.value(*key) : QString();
        if (!first.isEmpty() || (!path.isEmpty() && pathsSeen.contains(path))) {
            plan.error = QStringLiteral("%1 and %2 are the same device, given twice")
                             .arg(shownName(first.isEmpty() ? path : first), shownName(link));
            return plan;
        }
        if (key)
            devicesSeen.insert(*key, link);
        pathsSeen.insert(path);

        InterfaceSetting s = common;
        if (request.linkKind == LinkKind::Serial) {
            s.Interface = InterfaceSerial;
            s.COMPort = static_cast<uint8_t>(port);
        } else if (usb) {
            s.Interface = InterfaceUsb;
        } else {
            s.Interface = InterfaceParallel;
            s.LPTPort = static_cast<uint8_t>(port);
            s.LPTBase = lptBase(s.LPTPort);
            // This flag alone tells lpt from parport once the target is built; targetNameOf and
            // deviceProblem choose by it.
            s.VirtualLPT = request.linkKind == LinkKind::Parport ? FlagClear : FlagSet;
        }
        // Only a USB target keeps its link as usbName, which is what makes devicesNow look the
        // node up again.
        plan.targets << LinkTarget{namePrefix + link, s, devices, usb ? link : QString()};
    }
    return plan;
}

// The base settings come from the named file, or from the program's own settings when neither a
// file nor a link is given. With a link but no file, the defaults from Init_Setting serve.
TargetPlan planLinks(const LinkRequest& request, const QString& programDir,
                     const DeviceMap& devices) {
    Shared base;
    Init_Setting(base);
    if (!request.settingsFile.isEmpty()) {
        if (const QString reason = unreadableReason(request.settingsFile); !reason.isEmpty())
            return {{}, reason};
        // A file that names no link would leave the default one, which may be another printer.
        base.Setting.Interface = 0;
        readSettingFileFrom(request.settingsFile, base);
        // This holds even when the request brings its own link: a named file without one is
        // refused.
        if (base.Setting.Interface == 0)
            return {{},
                    QStringLiteral("%1 is not a Vantello settings file that names a printer link")
                        .arg(request.settingsFile)};
    } else if (request.linkKind == LinkKind::None) {
        // AppDir has to be set first, since Read_Setting_File is handed nothing but base.
        base.State.AppDir = programDir;
        Read_Setting_File(base);
    }
    // This can be judged only now, because without a link in the request the kind of link is known
    // only after the settings are read.
    if (!request.serialLineOption.isEmpty() && request.linkKind == LinkKind::None &&
        base.Setting.Interface != InterfaceSerial)
        return {{},
                QStringLiteral("option %1 applies to a serial link only, and the link is %2")
                    .arg(request.serialLineOption, targetNameOf(base.Setting))};
    return planTargets(request, base.Setting, devices);
}
