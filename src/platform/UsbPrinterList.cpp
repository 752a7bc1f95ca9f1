/*
 * Turns the usbmisc class in sysfs into a sorted list of printers and translates between a printer
 * and its name. Reading files is kept apart from interpreting them: one step gathers raw entries,
 * the next filters, trims and orders them without touching the disk. The two name functions work
 * on such a list, one choosing a name and the other finding the node for it.
 */
#include "platform/UsbPrinterList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
// A small sysfs file; "" when it cannot be read.
QByteArray readAttribute(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

QList<UsbPrinterSysfs> readUsbPrinterSysfs(const QString& sysRoot) {
    const QDir dir(sysRoot + QStringLiteral("/class/usbmisc"));
    QList<UsbPrinterSysfs> out;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        UsbPrinterSysfs e;
        e.node = name;
        // Resolving the link gives the real device path, or "" when it leads nowhere; such an
        // entry is still listed, with its attributes left empty.
        e.interfacePath =
            QFileInfo(dir.filePath(name) + QStringLiteral("/device")).canonicalFilePath();
        if (!e.interfacePath.isEmpty()) {
            e.deviceId = readAttribute(e.interfacePath + QStringLiteral("/ieee1284_id"));
            e.serial = readAttribute(QFileInfo(e.interfacePath).path() + QStringLiteral("/serial"));
        }
        out.append(e);
    }
    return out;
}

QList<UsbPrinterEntry> parseUsbPrinters(const QList<UsbPrinterSysfs>& entries) {
    static const QRegularExpression node(QStringLiteral("^lp\\d+$"));
    QList<UsbPrinterEntry> out;
    for (const UsbPrinterSysfs& s : entries) {
        if (!node.match(s.node).hasMatch())
            continue;
        // The interface's parent is the USB device, named by its port path.
        UsbPrinterEntry e;
        e.device = QStringLiteral("/dev/usb/") + s.node;
        e.deviceId = QString::fromUtf8(s.deviceId).trimmed();
        e.serial = QString::fromUtf8(s.serial).trimmed();
        // A path ending in "/1-1/1-1.2/1-1.2:1.0" gives "1-1.2", the last part but one.
        e.portPath = s.interfacePath.section(QLatin1Char('/'), -2, -2);
        out.append(e);
    }
    std::sort(out.begin(), out.end(), [](const UsbPrinterEntry& a, const UsbPrinterEntry& b) {
        // Shorter paths go first, which puts lp2 before lp10; plain text order would reverse them.
        return a.device.size() != b.device.size() ? a.device.size() < b.device.size()
                                                  : a.device < b.device;
    });
    return out;
}

QList<UsbPrinterEntry> listUsbPrinters(const QString& sysRoot) {
    return parseUsbPrinters(readUsbPrinterSysfs(sysRoot));
}

QString usbPrinterName(const UsbPrinterEntry& printer, const QList<UsbPrinterEntry>& printers) {
    // The count includes the printer itself when it is in the list, so 1 means its serial is
    // unique.
    const auto sharing =
        std::count_if(printers.begin(), printers.end(),
                      [&](const UsbPrinterEntry& p) { return p.serial == printer.serial; });
    return !printer.serial.isEmpty() && sharing == 1 ? printer.serial : printer.portPath;
}

QString usbPrinterNode(const QString& name, const QList<UsbPrinterEntry>& printers) {
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // Serials of the whole list are tried before any port path; the empty checks keep an empty
    // name from matching a printer without a serial.
    for (const UsbPrinterEntry& p : printers)
        if (!p.serial.isEmpty() && p.serial == name)
            return p.device;
    for (const UsbPrinterEntry& p : printers)
        if (!p.portPath.isEmpty() && p.portPath == name)
            return p.device;
    return {};
}
