// The Linux device watcher for real, on this machine's udev and kernel: what it finds there
// matches sysfs, and a serial port the kernel announces reaches the handler through the event
// loop. Printers plugged and unplugged for real are the kernel test's (a USB printer gadget).
#include "platform/UdevDeviceWatcher.h"
#include "platform/UsbPrinterList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Each device's node, serial number and port path, in order.
QStringList namesOf(const QList<WatchedDevice>& devices, WatchedDevice::Kind kind) {
    QStringList out;
    for (const WatchedDevice& d : devices)
        if (d.kind == kind)
            out << QStringList{d.node, d.serial, d.portPath}.join(QLatin1Char(' '));
    out.sort();
    return out;
}

// Whether the kernel's own announcement of devpath comes within 3 s: a container's network
// namespace may hear none at all.
bool kernelAnnounces(int socket, const QString& devpath) {
    pollfd ready{socket, POLLIN, 0};
    char message[8192];
    while (poll(&ready, 1, 3000) == 1) {
        const ssize_t n = recv(socket, message, sizeof message - 1, 0);
        if (n > 0 && QByteArray(message, n).startsWith(("add@" + devpath).toUtf8()))
            return true;
    }
    return false;
}
} // namespace

class TestUdevDeviceWatcher : public QObject {
    Q_OBJECT

private slots:
    void findsWhatIsThere() {
        UdevDeviceWatcher watcher;
        QVERIFY2(watcher.watch([](DeviceWatcher::Change, const WatchedDevice&) {}),
                 qPrintable(watcher.errorString()));

        QStringList usbPrinters;
        for (const UsbPrinterEntry& p : listUsbPrinters())
            usbPrinters << QStringList{p.device, p.serial, p.portPath}.join(QLatin1Char(' '));
        usbPrinters.sort();
        QCOMPARE(namesOf(watcher.present(), WatchedDevice::Kind::UsbPrinter), usbPrinters);

        // Serial ports on hardware; consoles and pseudo-terminals are virtual.
        QStringList serialPorts;
        const QDir ttys("/sys/class/tty");
        for (const QString& name : ttys.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (!QFileInfo(ttys.filePath(name)).canonicalFilePath().contains("/devices/virtual/"))
                serialPorts << "/dev/" + name;
        serialPorts.sort();
        QStringList watchedPorts;
        for (const QString& port : namesOf(watcher.present(), WatchedDevice::Kind::SerialPort))
            watchedPorts << port.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(watchedPorts, serialPorts);
    }

    void hearsAPortTheKernelAnnounces() {
        UdevDeviceWatcher watcher;
        QList<std::pair<DeviceWatcher::Change, WatchedDevice>> heard;
        QVERIFY2(watcher.watch([&](DeviceWatcher::Change change, const WatchedDevice& device) {
            heard.append({change, device});
        }),
                 qPrintable(watcher.errorString()));
        const QList<WatchedDevice> present = watcher.present();
        const auto port = std::find_if(present.begin(), present.end(), [](const WatchedDevice& d) {
            return d.kind == WatchedDevice::Kind::SerialPort;
        });
        if (port == present.end())
            QSKIP("this machine has no serial port for the kernel to announce");
        // "add" written to a device's uevent file makes the kernel announce it again, as
        // `udevadm trigger` does; only root may write it.
        QFile uevent(port->sysPath + "/uevent");
        if (!uevent.open(QIODevice::WriteOnly))
            QSKIP("announcing a device again takes root (its uevent file); the kernel test plugs "
                  "printers in for real");

        const int kernel = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = 1; // the kernel's own announcements
        QVERIFY(kernel >= 0 &&
                bind(kernel, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(uevent.write("add") == 3 && uevent.flush());
        const bool announced =
            kernelAnnounces(kernel, port->sysPath.mid(QStringLiteral("/sys").size()));
        close(kernel);
        if (!announced)
            QSKIP("the kernel sends no device events into this network namespace");

        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, 5000);
        QCOMPARE(heard[0].first, DeviceWatcher::Change::Appeared);
        QCOMPARE(heard[0].second.node, port->node);
        QCOMPARE(heard[0].second.sysPath, port->sysPath);
        QCOMPARE(heard[0].second.kind, WatchedDevice::Kind::SerialPort);
    }
};

QTEST_GUILESS_MAIN(TestUdevDeviceWatcher)
#include "tst_udev_device_watcher.moc"
