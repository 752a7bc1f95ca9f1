#include "platform/PortList.h"

#include "platform/TtyDevice.h"
#include "platform/UsbPrinterList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>
#include <utility>

namespace {
const QString SerialKind = QStringLiteral("serial");
const QString ParallelKind = QStringLiteral("parallel"); // the device file, "Virtual Port"
const QString PpdevKind = QStringLiteral("ppdev");       // register mode
const QString UsbKind = QStringLiteral("usb");           // a USB printer (usblp)
const QStringList KindOrder{SerialKind, ParallelKind, PpdevKind, UsbKind};

// The kind of port a device name under /dev stands for, or "".
QString kindOf(const QString& name) {
    static const QRegularExpression serial(QStringLiteral("^tty(S|USB|ACM)\\d+$"));
    static const QRegularExpression parallel(QStringLiteral("^lp\\d+$"));
    static const QRegularExpression ppdev(QStringLiteral("^parport\\d+$"));
    if (serial.match(name).hasMatch())
        return SerialKind;
    if (parallel.match(name).hasMatch())
        return ParallelKind;
    if (ppdev.match(name).hasMatch())
        return PpdevKind;
    return {};
}

// The first line of a small sysfs file, or "".
QString readAttribute(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

// Where the scanned tree holds a path the system names: /dev/... lies under devRoot.
class Tree {
public:
    Tree(const QString& devRoot, const QString& sysRoot) : dev_(devRoot), sys_(sysRoot) {}

    QString devFile(const QString& systemPath) const {
        return systemPath.startsWith(QStringLiteral("/dev/")) ? dev_ + systemPath.mid(4)
                                                              : systemPath;
    }
    // The file a system path finally names, symbolic links followed; "" when it is missing.
    QString target(const QString& systemPath) const {
        return QFileInfo(devFile(systemPath)).canonicalFilePath();
    }
    QString dev() const { return dev_; }
    QString sys() const { return sys_; }

private:
    QString dev_;
    QString sys_;
};

// The /dev/serial/by-id names that lead to each device file.
QMultiMap<QString, QString> byIdNames(const Tree& tree) {
    QMultiMap<QString, QString> out;
    const QDir dir(tree.dev() + QStringLiteral("/serial/by-id"));
    for (const QString& name : dir.entryList(QDir::Files | QDir::System, QDir::Name)) {
        const QString target = QFileInfo(dir.filePath(name)).canonicalFilePath();
        if (!target.isEmpty())
            out.insert(target, QStringLiteral("/dev/serial/by-id/") + name);
    }
    return out;
}

// Walks up from the tty's sysfs device to the USB device that carries it, if any.
void fillUsb(PortEntry& entry, const Tree& tree, const QString& name) {
    const QString top = QFileInfo(tree.sys()).canonicalFilePath();
    QString dir =
        QFileInfo(tree.sys() + QStringLiteral("/class/tty/") + name + QStringLiteral("/device"))
            .canonicalFilePath();
    while (!top.isEmpty() && dir.startsWith(top + QLatin1Char('/'))) {
        if (QFileInfo::exists(dir + QStringLiteral("/idVendor"))) {
            entry.usbVendorId = readAttribute(dir + QStringLiteral("/idVendor"));
            entry.usbProductId = readAttribute(dir + QStringLiteral("/idProduct"));
            entry.usbManufacturer = readAttribute(dir + QStringLiteral("/manufacturer"));
            entry.usbProduct = readAttribute(dir + QStringLiteral("/product"));
            entry.usbSerial = readAttribute(dir + QStringLiteral("/serial"));
            return;
        }
        dir = QFileInfo(dir).path();
    }
}

// A ttyS device with no UART behind it: the kernel makes many, most of them empty.
bool emptySerialSlot(const Tree& tree, const QString& name) {
    return name.startsWith(QStringLiteral("ttyS")) &&
           readAttribute(tree.sys() + QStringLiteral("/class/tty/") + name +
                         QStringLiteral("/type")) == QStringLiteral("0");
}

// Whether this user may open the file for reading and writing; where not, the owning group
// and, when that group has both rights, the command that makes the user a member.
void fillAccess(PortEntry& entry, const QString& file) {
    const QByteArray native = QFile::encodeName(file);
    const int error = ::access(native.constData(), R_OK | W_OK) == 0 ? 0 : errno;
    // root may open whatever is there.
    entry.accessible = error == 0 || (geteuid() == 0 && error != ENOENT);
    entry.accessError = entry.accessible ? 0 : error;
    struct stat st {};
    if (entry.accessible || ::stat(native.constData(), &st) != 0)
        return;
    const struct group* owner = ::getgrgid(st.st_gid);
    entry.group = owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(st.st_gid);
    const mode_t groupRw = S_IRGRP | S_IWGRP;
    if (st.st_gid != 0 && (st.st_mode & groupRw) == groupRw)
        entry.grantCommand = QStringLiteral("sudo usermod -aG %1 $USER").arg(entry.group);
}

struct WindowPort {
    QString kind;
    QString name;
    QString path; // where the window sends it, overrides in force
};

// Every port the window can name, and the device it maps each to.
QList<WindowPort> windowPorts(const DeviceMap& devices) {
    QList<WindowPort> out;
    for (int n = 1; n <= 4; ++n)
        out.append({SerialKind, QStringLiteral("COM%1").arg(n), devices.serialPath(n)});
    for (int n = 1; n <= 3; ++n) {
        const QString name = QStringLiteral("LPT%1:").arg(n);
        out.append({ParallelKind, name, devices.lptPath(name)});
    }
    const QList<std::pair<int, uint16_t>> bases{{1, 0x378}, {2, 0x278}, {3, 0x3BC}};
    for (const auto& [n, base] : bases)
        out.append({PpdevKind,
                    QStringLiteral("LPT%1 (%2h)").arg(n).arg(QString::number(base, 16).toUpper()),
                    devices.parportPath(base)});
    return out;
}

// Orders by kind, then by name with its number compared as a number: ttyS2 before ttyS10.
bool before(const PortEntry& a, const PortEntry& b) {
    static const QRegularExpression tail(QStringLiteral("^(.*?)(\\d*)$"));
    const QRegularExpressionMatch ma = tail.match(a.device);
    const QRegularExpressionMatch mb = tail.match(b.device);
    return std::make_tuple(KindOrder.indexOf(a.kind), ma.captured(1), ma.captured(2).toLongLong()) <
           std::make_tuple(KindOrder.indexOf(b.kind), mb.captured(1), mb.captured(2).toLongLong());
}
} // namespace

QList<PortEntry> listPorts(const DeviceMap& devices, const QString& devRoot,
                           const QString& sysRoot) {
    const Tree tree(devRoot, sysRoot);
    const QMultiMap<QString, QString> aliases = byIdNames(tree);
    const QList<WindowPort> window = windowPorts(devices);
    QList<bool> placed(window.size(), false);

    QList<PortEntry> out;
    const QDir dir(devRoot);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString kind = kindOf(name);
        if (kind.isEmpty())
            continue;
        PortEntry entry;
        entry.kind = kind;
        entry.device = QStringLiteral("/dev/") + name;
        const QString target = tree.target(entry.device);
        entry.aliases = aliases.values(target);
        entry.aliases.sort();
        QStringList names;
        for (qsizetype i = 0; i < window.size(); ++i) {
            if (window[i].kind == kind && !target.isEmpty() &&
                tree.target(window[i].path) == target) {
                names << window[i].name;
                placed[i] = true;
            }
        }
        entry.windowName = names.join(QStringLiteral(", "));
        if (names.isEmpty() && emptySerialSlot(tree, name))
            continue;
        if (kind == SerialKind) {
            fillUsb(entry, tree, name);
            entry.usbAdapter = isUsbSerialDevice(tree.devFile(entry.device), tree.sys());
        }
        if (name.startsWith(QStringLiteral("ttyS")))
            entry.uart = hasUart(tree.devFile(entry.device));
        fillAccess(entry, tree.devFile(entry.device));
        out.append(entry);
    }
    const QList<UsbPrinterEntry> printers = listUsbPrinters(sysRoot);
    for (const UsbPrinterEntry& printer : printers) {
        PortEntry entry;
        entry.kind = UsbKind;
        entry.device = printer.device;
        entry.usbSerial = printer.serial;
        entry.usbDeviceId = printer.deviceId;
        entry.usbPortPath = printer.portPath;
        entry.usbName = usbPrinterName(printer, printers);
        fillAccess(entry, tree.devFile(entry.device));
        out.append(entry);
    }
    // Devices named by an override outside the scanned names: a pseudo-terminal, a FIFO, a USB
    // printer that the window reaches as a parallel device file.
    for (qsizetype i = 0; i < window.size(); ++i) {
        if (placed[i] || tree.target(window[i].path).isEmpty())
            continue;
        const auto named = std::find_if(
            out.begin(), out.end(), [&](const PortEntry& e) { return e.device == window[i].path; });
        if (named != out.end()) {
            if (!named->windowName.isEmpty())
                named->windowName += QStringLiteral(", ");
            named->windowName += window[i].name;
            continue;
        }
        PortEntry entry;
        entry.kind = window[i].kind;
        entry.device = window[i].path;
        entry.windowName = window[i].name;
        fillAccess(entry, tree.devFile(entry.device));
        out.append(entry);
    }
    std::sort(out.begin(), out.end(), before);
    return out;
}
