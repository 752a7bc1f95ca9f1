// The printer ports of this machine: serial and parallel devices and USB printers with the name
// the window gives each, how a serial port is written, whether a UART is behind a ttyS node, and
// whether this user may open them, with the fix where not.
#pragma once

#include "platform/DeviceNames.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct PortEntry {
    QString kind;        // "serial", "parallel" (device file, "Virtual Port"), "ppdev" or "usb"
    QString device;      // as the system names it, for example /dev/ttyUSB0
    QStringList aliases; // /dev/serial/by-id names of the same device
    QString windowName;  // "COM1", "LPT1:" or "LPT1 (378h)"; "" when the window names it not
    // What the USB device says of itself, where it is one: IDs as 4 hex digits.
    QString usbVendorId;
    QString usbProductId;
    QString usbManufacturer;
    QString usbProduct;
    QString usbSerial;
    // A USB printer's IEEE 1284 device ID, USB port path and the name that --usb takes.
    QString usbDeviceId;
    QString usbPortPath;
    QString usbName;
    bool usbAdapter = false;  // serial: written line by line, not byte by byte
    std::optional<bool> uart; // ttyS: whether its driver reports a UART; nothing: not known
    bool accessible = false;  // this user may open it for reading and writing
    int accessError = 0;      // where not, the errno: EACCES, or ENOENT for a missing node
    QString group;            // the owning group, where not accessible
    QString grantCommand;     // what grants access, where a group can; else ""
};

// devices: where the window's ports live. devRoot stands for /dev and sysRoot for /sys, so a
// test can scan a tree of its own; device names in the entries are given as under /dev.
QList<PortEntry> listPorts(const DeviceMap& devices,
                           const QString& devRoot = QStringLiteral("/dev"),
                           const QString& sysRoot = QStringLiteral("/sys"));
