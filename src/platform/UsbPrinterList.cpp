#include "platform/UsbPrinterList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
// A small sysfs file, trimmed; "" when it cannot be read.
QString readAttribute(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}
} // namespace

QList<UsbPrinterEntry> listUsbPrinters(const QString& sysRoot) {
    static const QRegularExpression node(QStringLiteral("^lp\\d+$"));
    const QDir dir(sysRoot + QStringLiteral("/class/usbmisc"));
    QList<UsbPrinterEntry> out;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (!node.match(name).hasMatch())
            continue;
        // device leads to the printer's USB interface; the USB device is its parent.
        const QString interface =
            QFileInfo(dir.filePath(name) + QStringLiteral("/device")).canonicalFilePath();
        const QString usbDevice = QFileInfo(interface).path();
        UsbPrinterEntry e;
        e.device = QStringLiteral("/dev/usb/") + name;
        e.deviceId = readAttribute(interface + QStringLiteral("/ieee1284_id"));
        e.serial = readAttribute(usbDevice + QStringLiteral("/serial"));
        e.portPath = interface.isEmpty() ? QString() : QFileInfo(usbDevice).fileName();
        out.append(e);
    }
    std::sort(out.begin(), out.end(), [](const UsbPrinterEntry& a, const UsbPrinterEntry& b) {
        return a.device.size() != b.device.size() ? a.device.size() < b.device.size()
                                                  : a.device < b.device;
    });
    return out;
}

QString usbPrinterName(const UsbPrinterEntry& printer, const QList<UsbPrinterEntry>& printers) {
    const auto sharing =
        std::count_if(printers.begin(), printers.end(),
                      [&](const UsbPrinterEntry& p) { return p.serial == printer.serial; });
    return !printer.serial.isEmpty() && sharing == 1 ? printer.serial : printer.portPath;
}

QString usbPrinterNode(const QString& name, const QList<UsbPrinterEntry>& printers) {
    if (name.startsWith(QLatin1Char('/')))
        return name;
    for (const UsbPrinterEntry& p : printers)
        if (!p.serial.isEmpty() && p.serial == name)
            return p.device;
    for (const UsbPrinterEntry& p : printers)
        if (!p.portPath.isEmpty() && p.portPath == name)
            return p.device;
    return {};
}
