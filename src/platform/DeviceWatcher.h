// Printer devices coming and going (hot-plug), behind an interface: USB printers that usblp
// binds and serial ports, with the names a link may give them. A front end starts a printer's
// load when it is plugged in from these reports; tests hand it a fake event source.
#pragma once

#include <QList>
#include <QString>

#include <functional>

struct WatchedDevice {
    enum class Kind { UsbPrinter, SerialPort };
    Kind kind = Kind::UsbPrinter;
    QString node;     // /dev/usb/lp0, /dev/ttyUSB0
    QString sysPath;  // the device in sysfs
    QString serial;   // the USB serial number; "" when it has none or is not on USB
    QString portPath; // the USB port path, "1-1.2"; "" when not on USB
};

// Whether name, as a link gives a USB printer or a serial port (a device path, a USB serial
// number or a USB port path), names the device.
bool deviceNamed(const WatchedDevice& device, const QString& name);

class DeviceWatcher {
public:
    enum class Change { Appeared, Gone };
    using Handler = std::function<void(Change, const WatchedDevice&)>;

    virtual ~DeviceWatcher() = default;
    // Starts watching: from then on the handler hears, from the calling thread's event loop,
    // of every printer device that appears or goes. False when the events cannot be received,
    // with the reason in errorString().
    virtual bool watch(Handler handler) = 0;
    // The devices there now: those found when watching began, with the changes since.
    virtual QList<WatchedDevice> present() const = 0;
    virtual QString errorString() const = 0;
};
