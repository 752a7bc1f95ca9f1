// Starting a link's load when its printer is plugged in, for a front end that runs one link (the
// console station) or many (a tile each in the station window). A USB printer, named as its link
// names it, is there from the device watcher's report of it to its going, and ready when its
// status byte says so; a serial printer is there and ready while it holds DSR up. The rule of
// PlugTrigger decides: loaded once per plugging in, after a settle time, never twice for staying.
//
// Use: make one per link with the link's PlugPorts and a callback, then start(). The callback
// is called from the calling thread's event loop when the load is to start; the link's port
// has been let go by then. Call runEnded() when that run (or one started by a key or a button,
// announced by startedByHand()) has ended; stateText() says where the link stands.
#pragma once

#include "core/PlugTrigger.h"
#include "run/LinkTargets.h"
#include "run/PlugPlatform.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class PluggedStart {
public:
    // How often the link is looked at: DSR, and the status of a printer that has settled.
    static constexpr int TickMs = 100;

    // Why target's load cannot start by plugging its printer in: "" for a USB or serial link.
    static QString unsupported(const LinkTarget& target);

    PluggedStart(const LinkTarget& target, PlugPorts ports, std::function<void()> due);
    PluggedStart(const PluggedStart&) = delete;
    PluggedStart& operator=(const PluggedStart&) = delete;
    ~PluggedStart();

    // Starts watching. A printer there already is held: a key or a button loads it, or plugging
    // it in again. False when the device watcher cannot hear of printers (errorString()).
    bool start();
    QString errorString() const { return error_; }

    // A run was started by a key or a button: the printer there now is not loaded again until it
    // has gone, and the link's port is let go until runEnded().
    void startedByHand();
    // The run that the callback or a hand start began has ended: the link is watched again.
    void runEnded();

    // Where the link stands, for a tile or a console line: "Waiting for the printer", ...
    QString stateText() const;

    // One look at the link; the timer takes one every TickMs, a test on a fake clock calls it.
    void tick();

private:
    bool presentNow();
    bool serialPresent();
    bool usbReady();
    void setUsbDevice(DeviceWatcher::Change change, const WatchedDevice& device);

    bool serial_;
    QString usbName_; // the USB printer as the link names it
    PlugPorts ports_;
    std::function<void()> due_;
    std::optional<PlugTrigger> trigger_;
    QString usbNode_;      // the node of the link's USB printer while it is there
    int usbStatus_ = -1;   // its status byte at the last reading
    bool running_ = false; // a run has the link: hands off
    QString error_;
    QTimer timer_;
};
