// The device watcher on Linux: a udev monitor (libudev) on the usbmisc and tty subsystems, read
// only when its socket has data (a QSocketNotifier), so watching costs no CPU between events.
// A device that goes is reported as it was found, since its sysfs node is gone by then.
#pragma once

#include "platform/DeviceWatcher.h"

#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

class UdevDeviceWatcher : public DeviceWatcher {
public:
    UdevDeviceWatcher();
    ~UdevDeviceWatcher() override;
    UdevDeviceWatcher(const UdevDeviceWatcher&) = delete;
    UdevDeviceWatcher& operator=(const UdevDeviceWatcher&) = delete;

    bool watch(Handler handler) override;
    QList<WatchedDevice> present() const override { return present_; }
    QString errorString() const override { return error_; }

private:
    void findPresent();
    void receive();

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    Handler handler_;
    QList<WatchedDevice> present_;
    QString error_;
};
