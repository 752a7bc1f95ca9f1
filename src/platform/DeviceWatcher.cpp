/*
 * Compares names exactly; a leading slash selects the node.
 */
#include "platform/DeviceWatcher.h"

bool deviceNamed(const WatchedDevice& device, const QString& name) {
    // Otherwise "" would match a device without a serial.
    if (name.isEmpty())
        return false;
    if (name.startsWith(QLatin1Char('/')))
        return name == device.node;
    return name == device.serial || name == device.portPath;
}
