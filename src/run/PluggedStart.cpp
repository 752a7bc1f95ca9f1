#include "run/PluggedStart.h"

#include "platform/UsbPrinterStatus.h"

#include <algorithm>

namespace {
// The name a USB link gives its printer: as given on the command line, else the node a settings
// file names.
QString usbNameOf(const LinkTarget& target) {
    return target.usbName.isEmpty() ? target.devices.usbPrinterPath() : target.usbName;
}
} // namespace

QString PluggedStart::unsupported(const LinkTarget& target) {
    const uint8_t kind = target.setting.Interface;
    if (kind == InterfaceSerial || (kind == InterfaceUsb && !usbNameOf(target).isEmpty()))
        return {};
    return QStringLiteral("%1: a load starts when the printer is plugged in on a USB or serial "
                          "link only; this one cannot tell that a printer came")
        .arg(shownName(target.name));
}

PluggedStart::PluggedStart(const LinkTarget& target, PlugPorts ports, std::function<void()> due)
    : serial_(target.setting.Interface == InterfaceSerial), usbName_(usbNameOf(target)),
      ports_(ports), due_(std::move(due)) {
    if (serial_)
        ports_.serialPort.selectPort(target.setting.COMPort);
    timer_.callOnTimeout([this] { tick(); });
}

PluggedStart::~PluggedStart() {
    ports_.serialPort.close();
}

bool PluggedStart::start() {
    if (!serial_) {
        const bool watching =
            ports_.watcher.watch([this](DeviceWatcher::Change change, const WatchedDevice& device) {
                setUsbDevice(change, device);
            });
        if (!watching) {
            error_ = QStringLiteral("cannot watch for printers being plugged in: %1")
                         .arg(ports_.watcher.errorString());
            return false;
        }
        const QList<WatchedDevice> there = ports_.watcher.present();
        const auto found = std::find_if(there.begin(), there.end(), [&](const WatchedDevice& d) {
            return d.kind == WatchedDevice::Kind::UsbPrinter && deviceNamed(d, usbName_);
        });
        if (found != there.end())
            usbNode_ = found->node;
    }
    trigger_.emplace(ports_.clock, presentNow());
    timer_.start(TickMs);
    return true;
}

void PluggedStart::setUsbDevice(DeviceWatcher::Change change, const WatchedDevice& device) {
    if (device.kind != WatchedDevice::Kind::UsbPrinter || !deviceNamed(device, usbName_))
        return;
    const bool appeared = change == DeviceWatcher::Change::Appeared;
    usbNode_ = appeared ? device.node : QString();
    trigger_->setPresent(appeared);
}

bool PluggedStart::presentNow() {
    return serial_ ? serialPresent() : !usbNode_.isEmpty();
}

// DSR, read on the port held open between runs: opening it each time would drop and raise DTR.
// A port that has gone (a USB adapter pulled out) is closed, to be opened again when it is back.
bool PluggedStart::serialPresent() {
    SerialPortService& port = ports_.serialPort;
    if (!port.isOpen() && !port.open())
        return false;
    if (port.dsr())
        return true;
    if (port.bytesWaitingToSend() < 0)
        port.close();
    return false;
}

// The status byte, read on a node opened for the reading only: usblp lets one process open a
// printer at a time, and the load opens it next.
bool PluggedStart::usbReady() {
    UsbPrinterPort& port = ports_.usbPort;
    usbStatus_ = port.open(usbNode_) ? port.status() : -1;
    port.close();
    return usbPrinterReady(usbStatus_);
}

void PluggedStart::tick() {
    if (running_ || !trigger_)
        return;
    if (serial_)
        trigger_->setPresent(serialPresent());
    if (!trigger_->due([this] { return serial_ ? serialPresent() : usbReady(); }))
        return;
    running_ = true;
    ports_.serialPort.close();
    due_();
}

void PluggedStart::startedByHand() {
    running_ = true;
    ports_.serialPort.close();
    if (trigger_)
        trigger_->startedByHand();
}

void PluggedStart::runEnded() {
    running_ = false;
}

QString PluggedStart::stateText() const {
    if (!error_.isEmpty())
        return error_;
    if (running_)
        return QStringLiteral("Running");
    if (!trigger_)
        return QStringLiteral("Not watching");
    switch (trigger_->state()) {
    case PlugTrigger::State::Armed:
        return QStringLiteral("Waiting for the printer");
    case PlugTrigger::State::Settling:
        return QStringLiteral("Printer plugged in, settling");
    case PlugTrigger::State::AwaitingReady:
        return serial_ ? QStringLiteral("Printer plugged in, not ready")
                       : QStringLiteral("Printer plugged in, not ready: %1")
                             .arg(usbPrinterStateText(usbStatus_));
    case PlugTrigger::State::Held:
        return QStringLiteral("Printer plugged in: unplug it to load the next one");
    }
    return {};
}
