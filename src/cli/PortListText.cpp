/*
 * Renders a list of port entries as text for people or as a JSON array for programs. Both forms
 * keep the list's order and ask writeWay how a port is written to, so they agree on it. They
 * differ over what is unknown: the text leaves the line out or prints "-", while the JSON keeps
 * the key and gives null. Everything comes from the entries; no device is touched here.
 */
#include "cli/PortListText.h"

#include <QJsonObject>

#include <cerrno>

namespace {
QString usbText(const PortEntry& e) {
    QStringList parts{e.usbVendorId + QLatin1Char(':') + e.usbProductId};
    // The join adds its space even when a part is empty: a product alone gives " Printer", and two
    // empty parts give " ". Hence the trimming, both for the test and for the text.
    const QString described = QStringList{e.usbManufacturer, e.usbProduct}.join(QLatin1Char(' '));
    if (!described.trimmed().isEmpty())
        parts << described.trimmed();
    if (!e.usbSerial.isEmpty())
        parts << QStringLiteral("serial ") + e.usbSerial;
    return parts.join(QStringLiteral(", "));
}

// A default QJsonValue is null, so a program can tell a missing value from a text.
QJsonValue orNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

bool isSerial(const PortEntry& e) {
    return e.kind == QStringLiteral("serial");
}

// How the loader writes to a serial port: "byte" or "line"; "" for other ports and for a ttyS
// node without a UART.
QString writeWay(const PortEntry& e) {
    // uart is optional, and an empty one does not equal false: a serial port whose UART is unknown
    // still gets a way of writing.
    if (!isSerial(e) || e.uart == false)
        return {};
    return e.usbAdapter ? QStringLiteral("line") : QStringLiteral("byte");
}
} // namespace

QString portListText(const QList<PortEntry>& ports) {
    if (ports.isEmpty())
        return QStringLiteral("No serial or parallel ports or USB printers found.\n");
    QString out;
    for (const PortEntry& e : ports) {
        // The three-argument arg() fills all places in one pass, so a "%" inside a device's name
        // is not taken for a place.
        out += QStringLiteral("%1 (%2)%3\n")
                   .arg(e.device, e.kind,
                        e.windowName.isEmpty() ? QString() : QStringLiteral(": ") + e.windowName);
        for (const QString& alias : e.aliases)
            out += QStringLiteral("  also %1\n").arg(alias);
        if (!e.usbVendorId.isEmpty())
            out += QStringLiteral("  USB %1\n").arg(usbText(e));
        if (e.kind == u"usb") {
            out += QStringLiteral("  device ID %1\n")
                       .arg(e.usbDeviceId.isEmpty() ? QStringLiteral("-") : e.usbDeviceId);
            out +=
                QStringLiteral("  serial number %1, USB port %2\n")
                    .arg(e.usbSerial.isEmpty() ? QStringLiteral("-") : e.usbSerial, e.usbPortPath);
            out +=
                QStringLiteral("  load with --usb %1, written payload by payload\n").arg(e.usbName);
        }
        // Nothing can be written to such a node, so its entry ends here, without the lines on
        // writing and access.
        if (e.uart == false) {
            out += QStringLiteral("  no UART\n");
            continue;
        }
        // writeWay is empty for ports that are not serial, so they get neither line; a USB
        // printer's way of writing was given above.
        if (writeWay(e) == u"line")
            out += QStringLiteral("  written line by line (USB adapter)\n");
        else if (writeWay(e) == u"byte")
            out += QStringLiteral("  written byte by byte\n");
        // The order matters: a printer that does not exist is reported before any advice on
        // groups, since joining one would not help. After that, a grant command means membership
        // is enough; without one, the group itself lacks access.
        if (e.accessible)
            out += QStringLiteral("  read and write: yes\n");
        else if (e.accessError == ENOENT)
            out += QStringLiteral("  read and write: no; no such printer\n");
        else if (!e.grantCommand.isEmpty())
            out += QStringLiteral("  read and write: no; join the group %1: %2, then log in "
                                  "again\n")
                       .arg(e.group, e.grantCommand);
        else
            out +=
                QStringLiteral("  read and write: no; its group %1 may not either\n").arg(e.group);
    }
    return out;
}

QJsonArray portListJson(const QList<PortEntry>& ports) {
    QJsonArray out;
    for (const PortEntry& e : ports) {
        // Null unless a vendor ID is known, the same test that decides the text's USB line. It is
        // separate from usb_printer, which depends on the kind, so a USB printer can fill both.
        const QJsonValue usb = e.usbVendorId.isEmpty()
                                   ? QJsonValue()
                                   : QJsonObject{{"vendor_id", e.usbVendorId},
                                                 {"product_id", e.usbProductId},
                                                 {"manufacturer", orNull(e.usbManufacturer)},
                                                 {"product", orNull(e.usbProduct)},
                                                 {"serial", orNull(e.usbSerial)}};
        // Every entry has the same keys. uart has three values: true, false, or null when unknown.
        // Unlike the text, an entry without a UART is written in full, with write null. The access
        // error has no key, so a missing printer shows only as accessible false.
        out.append(QJsonObject{
            {"kind", e.kind},
            {"device", e.device},
            {"aliases", QJsonArray::fromStringList(e.aliases)},
            {"window_name", orNull(e.windowName)},
            {"usb", usb},
            {"usb_printer", e.kind != u"usb" ? QJsonValue()
                                             : QJsonObject{{"device_id", orNull(e.usbDeviceId)},
                                                           {"serial", orNull(e.usbSerial)},
                                                           {"port_path", e.usbPortPath},
                                                           {"name", e.usbName}}},
            {"uart", e.uart ? QJsonValue(*e.uart) : QJsonValue()},
            {"write", orNull(writeWay(e))},
            {"accessible", e.accessible},
            {"group", orNull(e.group)},
            {"grant_command", orNull(e.grantCommand)}});
    }
    return out;
}
