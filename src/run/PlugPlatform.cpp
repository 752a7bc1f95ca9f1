/*
 * Bundles the device watcher, clock, serial port and USB port for one link. ports() hands out
 * references to the object's own members, so the platform must outlive each PlugPorts taken from
 * it.
 */
#include "run/PlugPlatform.h"

#include "platform/SteadyClock.h"
#include "platform/TermiosSerialPort.h"
#include "platform/UdevDeviceWatcher.h"
#include "platform/UsblpPort.h"

namespace {
class LinuxPlugPlatform : public PlugPlatform {
public:
    // Copies the map, so the target need not outlive the platform.
    explicit LinuxPlugPlatform(const DeviceMap& devices) : devices_(devices) {}
    PlugPorts ports() override { return {watcher_, clock_, serialPort_, usbPort_}; }

private:
    const DeviceMap devices_; // before the serial port, which keeps a reference to it
    UdevDeviceWatcher watcher_;
    SteadyClock clock_;
    TermiosSerialPort serialPort_{devices_};
    UsblpPort usbPort_;
};
} // namespace

std::unique_ptr<PlugPlatform> makeLinuxPlugPlatform(const LinkTarget& target) {
    return std::make_unique<LinuxPlugPlatform>(target.devices);
}
