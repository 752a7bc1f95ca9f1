// What one target's run takes from the platform: its clock, its event pump and its printer
// links. A batch makes one for each target on that target's own thread, so the links' Qt
// objects live where they are used; tests make them from fakes.
#pragma once

#include "core/LinkCore.h"
#include "core/MessageService.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/QtEventPump.h"
#include "platform/SteadyClock.h"
#include "transports/PrinterLinks.h"

#include <functional>
#include <memory>
#include <optional>

class TargetPlatform {
public:
    virtual ~TargetPlatform() = default;
    virtual Clock& clock() = 0;
    virtual EventPump& pump() = 0;
    // Wires the printer links into link, on the devices that `devices` names, with the line
    // settings of the records in shared applied and the serial port written the way given.
    virtual void wire(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages,
                      const DeviceMap& devices, SerialWrite serialWrite) = 0;
};

// Makes the platform of target number index (from 0), on the thread that will use it.
using TargetPlatformFactory = std::function<std::unique_ptr<TargetPlatform>(int index)>;

// The program's printer links on the monotonic clock and Qt's event loop, or on the clock and
// pump given (the pump may use the clock).
class LinkPlatform : public TargetPlatform {
public:
    LinkPlatform()
        : LinkPlatform(std::make_unique<SteadyClock>(), std::make_unique<QtEventPump>()) {}
    LinkPlatform(std::unique_ptr<Clock> clock, std::unique_ptr<EventPump> pump)
        : clock_(std::move(clock)), pump_(std::move(pump)) {}

    Clock& clock() override { return *clock_; }
    EventPump& pump() override { return *pump_; }
    void wire(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages,
              const DeviceMap& devices, SerialWrite serialWrite) override;

private:
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<EventPump> pump_;
    std::optional<PrinterLinks> links_;
};
