#include "platform/UdevDeviceWatcher.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {
QString text(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

// The printer device a udev device is, or none: a usblp node (lpN of usbmisc, whose other
// nodes are HID and the like) or a serial port on real hardware (the virtual consoles and
// pseudo-terminals of the tty class sit under /devices/virtual).
std::optional<WatchedDevice> describe(udev_device* device) {
    static const QRegularExpression usblpNode(QStringLiteral("^lp\\d+$"));
    WatchedDevice out;
    out.node = text(udev_device_get_devnode(device));
    out.sysPath = text(udev_device_get_syspath(device));
    const QString subsystem = text(udev_device_get_subsystem(device));
    if (out.node.isEmpty())
        return std::nullopt;
    if (subsystem == QLatin1String("usbmisc") &&
        usblpNode.match(text(udev_device_get_sysname(device))).hasMatch())
        out.kind = WatchedDevice::Kind::UsbPrinter;
    else if (subsystem == QLatin1String("tty") &&
             !out.sysPath.contains(QLatin1String("/devices/virtual/")))
        out.kind = WatchedDevice::Kind::SerialPort;
    else
        return std::nullopt;
    // Belongs to the device; the same names as the list of USB printers gives.
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
        out.serial = text(udev_device_get_sysattr_value(usb, "serial"));
        out.portPath = text(udev_device_get_sysname(usb));
    }
    return out;
}

QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}
} // namespace

UdevDeviceWatcher::UdevDeviceWatcher() = default;

UdevDeviceWatcher::~UdevDeviceWatcher() {
    notifier_.reset();
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

bool UdevDeviceWatcher::watch(Handler handler) {
    handler_ = std::move(handler);
    udev_ = udev_new();
    if (!udev_) {
        error_ = systemError("udev_new");
        return false;
    }
    // udevd's events come once its rules have made the node and set its permissions; where no
    // udevd runs (a minimal system such as the kernel test's guest) only the kernel's own are
    // sent.
    const char* source = QFileInfo::exists(QStringLiteral("/run/udev/control")) ? "udev" : "kernel";
    monitor_ = udev_monitor_new_from_netlink(udev_, source);
    if (!monitor_) {
        error_ = systemError("udev monitor");
        return false;
    }
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usbmisc", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        error_ = systemError("udev monitor");
        return false;
    }
    // Receiving before looking, so a device plugged in between is not missed: it is reported
    // as appeared once more.
    findPresent();
    notifier_ =
        std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { receive(); });
    return true;
}

void UdevDeviceWatcher::findPresent() {
    udev_enumerate* found = udev_enumerate_new(udev_);
    udev_enumerate_add_match_subsystem(found, "usbmisc");
    udev_enumerate_add_match_subsystem(found, "tty");
    udev_enumerate_scan_devices(found);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(found)) {
        if (udev_device* device =
                udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry))) {
            if (const auto watched = describe(device))
                present_.append(*watched);
            udev_device_unref(device);
        }
    }
    udev_enumerate_unref(found);
}

void UdevDeviceWatcher::receive() {
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const QString action = text(udev_device_get_action(device));
        const QString sysPath = text(udev_device_get_syspath(device));
        const auto known =
            std::find_if(present_.begin(), present_.end(),
                         [&](const WatchedDevice& d) { return d.sysPath == sysPath; });
        std::optional<std::pair<Change, WatchedDevice>> report;
        if (action == QLatin1String("add")) {
            if (const auto watched = describe(device)) {
                if (known != present_.end())
                    present_.erase(known);
                present_.append(*watched);
                report = {Change::Appeared, *watched};
            }
        } else if (action == QLatin1String("remove") && known != present_.end()) {
            report = {Change::Gone, *known};
            present_.erase(known);
        }
        udev_device_unref(device);
        if (report)
            handler_(report->first, report->second);
    }
}
