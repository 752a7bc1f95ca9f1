// What the kernel says of a tty device: whether it sits on the USB bus (a USB-serial adapter
// or a CDC-ACM device), whose transmit queue count includes USB transfers in flight, and
// whether a ttyS node has a UART behind it at all.
#pragma once

#include <QString>

#include <optional>

// True when /sys/class/tty/NAME/device is a usb-serial port or is driven by cdc_acm, NAME
// being the device file's name once symbolic links (/dev/serial/by-id/...) are followed.
// sysRoot stands for /sys, so a test can use a tree of its own.
bool isUsbSerialDevice(const QString& devicePath, const QString& sysRoot = QStringLiteral("/sys"));

// What the driver reports, as setserial shows it: false when the UART type is unknown (the
// kernel's empty ttyS slots), true for a known UART; nothing when the device cannot be opened
// or its driver does not answer (a pseudo-terminal, a USB adapter).
std::optional<bool> hasUart(const QString& devicePath);
