// The USB printers the kernel's usblp driver has bound, read from sysfs: each node with the
// printer's IEEE 1284 device ID, its USB serial number and the USB port it hangs on; and the
// node a printer's name stands for, so a printer can be named in a way that survives
// re-plugging and the order in which USB devices are found.
#pragma once

#include <QList>
#include <QString>

struct UsbPrinterEntry {
    QString device;   // /dev/usb/lpN
    QString deviceId; // the IEEE 1284 device ID, "MFG:...;MDL:...;..."
    QString serial;   // the USB serial number; "" when the printer has none
    QString portPath; // the USB port path: bus, then ports, "1-1.2"
};

// What sysfs holds of one entry of the usbmisc class, as read.
struct UsbPrinterSysfs {
    QString node;          // the entry's name: "lp0", or another class member's ("hiddev0")
    QString interfacePath; // where its device link leads: the USB interface; "" when nowhere
    QByteArray deviceId;   // the interface's ieee1284_id file; "" when missing
    QByteArray serial;     // the USB device's serial file (beside the interface); "" when missing
};

// Reads each entry under sysRoot/class/usbmisc.
QList<UsbPrinterSysfs> readUsbPrinterSysfs(const QString& sysRoot);

// The usblp printers among the entries, by node name (lp2 before lp10).
QList<UsbPrinterEntry> parseUsbPrinters(const QList<UsbPrinterSysfs>& entries);

// The usblp printers under sysRoot/class/usbmisc, by node name.
QList<UsbPrinterEntry> listUsbPrinters(const QString& sysRoot = QStringLiteral("/sys"));

// The name to give --usb for a printer: its serial number when it has one that no other
// printer shares, else its port path.
QString usbPrinterName(const UsbPrinterEntry& printer, const QList<UsbPrinterEntry>& printers);

// The node a printer's name stands for: a path ("/dev/usb/lp0") as it is; else the printer
// whose USB serial number, or failing that whose port path, is the name; "" when none is.
QString usbPrinterNode(const QString& name, const QList<UsbPrinterEntry>& printers);
