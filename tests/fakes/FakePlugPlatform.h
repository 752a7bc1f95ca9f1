// A link's plug-in watching on fakes: the device watcher's event source, the fake clock, a
// serial port whose DSR the test sets and a USB printer whose status byte it sets.
#pragma once

#include "FakeClock.h"
#include "FakeDeviceWatcher.h"
#include "FakeSerialPort.h"
#include "FakeUsbPrinter.h"
#include "run/PlugPlatform.h"

class FakePlugPlatform : public PlugPlatform {
public:
    FakePlugPlatform() { serialPort.dsrAsserted = false; }
    PlugPorts ports() override { return {watcher, clock, serialPort, usbPort}; }

    FakeClock clock;
    FakeDeviceWatcher watcher;
    FakeSerialPort serialPort{clock};
    FakeUsbPrinter usbPort{clock};
};
