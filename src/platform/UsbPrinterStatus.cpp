/*
 * Interprets the numbers a usblp node yields: status bits, the errno of an open and device
 * numbers. The functions keep no state, and a negative status stands for one that could not be
 * read.
 */
#include "platform/UsbPrinterStatus.h"

#include <QStringList>

#include <cerrno>
#include <cstring>

namespace {
constexpr int PaperOut = 0x20;
constexpr int Selected = 0x10;
constexpr int NoError = 0x08;
constexpr unsigned UsbMajor = 180;
constexpr unsigned UsbPrinterMinors = 16; // usblp's share of the USB major
} // namespace

bool usbPrinterReady(int status) {
    // Paper out must be clear and the other two set: 0x18 is ready, 0x38 is not. Other bits are
    // ignored.
    return status >= 0 && (status & (PaperOut | Selected | NoError)) == (Selected | NoError);
}

QString usbPrinterStateText(int status) {
    // Tested first because -1 has every bit set and would read as "paper out".
    if (status < 0)
        return QStringLiteral("status unreadable");
    QStringList words;
    if (status & PaperOut)
        words << QStringLiteral("paper out");
    if (!(status & Selected))
        words << QStringLiteral("off line");
    if (!(status & NoError))
        words << QStringLiteral("error");
    return words.join(QStringLiteral(", "));
}

QString usbOpenFailureText(int errorNumber) {
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return QStringLiteral("not in the lp group");
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("no such printer");
    default:
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}

bool isUsbPrinterNode(unsigned major, unsigned minor) {
    return major == UsbMajor && minor < UsbPrinterMinors;
}
