// A fake event pump on the fake clock: a blocking wait advances the clock at once. Tests can
// hook the pump to deliver events (a socket error, a click) inside a wait.
#pragma once

#include "FakeClock.h"
#include "platform/EventPump.h"

#include <functional>

class FakeEventPump : public EventPump {
public:
    explicit FakeEventPump(FakeClock& clock) : clock_(clock) {}

    void processPending() override {
        ++pendingPumps;
        if (onEvents)
            onEvents();
    }
    void processFor(double seconds) override {
        clock_.advance(seconds);
        if (onEvents)
            onEvents();
    }

    int pendingPumps = 0;
    std::function<void()> onEvents;

private:
    FakeClock& clock_;
};
