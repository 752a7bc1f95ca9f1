// A scriptable device watcher: the test plugs and unplugs devices and the handler hears of each
// at once, as the real one reports them from the event loop; it can be told to fail to watch.
#pragma once

#include "platform/DeviceWatcher.h"

class FakeDeviceWatcher : public DeviceWatcher {
public:
    bool watch(Handler handler) override {
        if (!failWatch.isEmpty())
            return false;
        handler_ = std::move(handler);
        return true;
    }
    QList<WatchedDevice> present() const override { return present_; }
    QString errorString() const override { return failWatch; }

    // Present before watching began: found, not reported.
    void alreadyThere(const WatchedDevice& device) { present_.append(device); }
    void plug(const WatchedDevice& device) {
        present_.append(device);
        if (handler_)
            handler_(Change::Appeared, device);
    }
    void unplug(const QString& node) {
        for (qsizetype i = 0; i < present_.size(); ++i) {
            if (present_[i].node != node)
                continue;
            const WatchedDevice gone = present_.takeAt(i);
            if (handler_)
                handler_(Change::Gone, gone);
            return;
        }
    }

    QString failWatch; // when set, watch() fails with this reason

private:
    Handler handler_;
    QList<WatchedDevice> present_;
};

// Two USB printers as usblp binds them, for the plug-in tests.
inline const QList<WatchedDevice>& samplePrinters() {
    static const QList<WatchedDevice> printers = {
        {WatchedDevice::Kind::UsbPrinter, "/dev/usb/lp0",
         "/sys/devices/usb1/1-1/1-1:1.0/usbmisc/lp0", "RP80-0042", "1-1"},
        {WatchedDevice::Kind::UsbPrinter, "/dev/usb/lp1",
         "/sys/devices/usb1/1-2/1-2:1.0/usbmisc/lp1", "RP80-0077", "1-2"}};
    return printers;
}
