// What a link's start-when-plugged-in watches through: the device watcher, a clock, the serial
// port whose DSR tells a serial printer is there, and the USB printer port whose status byte
// tells a USB printer is ready. A front end makes one per link; tests make them from fakes.
#pragma once

#include "platform/Clock.h"
#include "platform/DeviceWatcher.h"
#include "platform/SerialPortService.h"
#include "platform/UsbPrinterPort.h"
#include "run/LinkTargets.h"

#include <functional>
#include <memory>

struct PlugPorts {
    DeviceWatcher& watcher;
    Clock& clock;
    SerialPortService& serialPort; // the serial link's port, chosen by its COM number
    UsbPrinterPort& usbPort;       // opened on the USB printer's node to read its status
};

class PlugPlatform {
public:
    virtual ~PlugPlatform() = default;
    virtual PlugPorts ports() = 0;
};

// Makes the platform that watches target's printer.
using PlugPlatformFactory = std::function<std::unique_ptr<PlugPlatform>(const LinkTarget&)>;

// The machine's own: the udev device watcher, the monotonic clock, the termios serial port on
// the target's device map and usblp.
std::unique_ptr<PlugPlatform> makeLinuxPlugPlatform(const LinkTarget& target);
