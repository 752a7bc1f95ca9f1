/*
 * Makes a job's link from a listed port or a typed LAN address, and a line of text from a port.
 * portDescription takes its kind word from linkOfPort, so both class a port alike.
 */
#include "station/PortLinks.h"

#include "run/LinkTargets.h"

StationLink linkOfPort(const PortEntry& port) {
    // Without an alias the device path itself is used.
    if (port.kind == u"serial")
        return {StationLinkKind::Serial, port.aliases.value(0, port.device),
                QString::fromLatin1(DefaultSerialLine), false};
    if (port.kind == u"parallel")
        return {StationLinkKind::Lpt, port.device, {}, false};
    if (port.kind == u"ppdev")
        return {StationLinkKind::Parport, port.device, {}, false};
    // Any kind not matched above is treated as a USB printer.
    return {StationLinkKind::Usb, port.usbName, {}, false};
}

QString portDescription(const PortEntry& port) {
    QStringList parts{
        QStringLiteral("%1 %2").arg(linkKindName(linkOfPort(port).kind), port.device)};
    if (!port.windowName.isEmpty())
        parts << port.windowName;
    for (const QString& alias : port.aliases)
        parts << QStringLiteral("also ") + alias;
    if (port.kind == u"usb") {
        const auto orDash = [](const QString& text) {
            return text.isEmpty() ? QStringLiteral("-") : text;
        };
        parts << QStringLiteral("device ID ") + orDash(port.usbDeviceId)
              << QStringLiteral("serial number ") + orDash(port.usbSerial)
              << QStringLiteral("USB port ") + port.usbPortPath;
    }
    return parts.join(QStringLiteral(", "));
}

LanLinkRead lanLinkOf(const QString& text) {
    LinkRequest request;
    request.linkKind = LinkKind::Lan;
    request.links = {text.trimmed()};
    // Default settings and an empty device map are enough here, as only the address is wanted from
    // the plan.
    const TargetPlan plan = planTargets(request, InterfaceSetting{}, DeviceMap{});
    if (!plan.error.isEmpty())
        return {{}, plan.error};
    // The target is named "lan:HOST:PORT".
    const QString device = plan.targets.value(0).name.section(u':', 1);
    return {{StationLinkKind::Lan, device, {}, false}, {}};
}
