// The parts every engine test shares: the fake clock with its event pump and pacer, the
// records at their defaults, and recorded messages stamped with the fake time.
#pragma once

#include "FakeClock.h"
#include "FakeEventPump.h"
#include "FakeMessages.h"
#include "core/Pacer.h"
#include "core/RunState.h"

struct ClockRig {
    ClockRig() {
        Init_Setting(shared);
        messages.clock = [this] { return clock.now(); };
    }
    // Milliseconds on the fake clock since the rig was made.
    int ms(double at) const { return qRound((at - origin) * 1000); }
    int elapsedMs() const { return ms(clock.now()); }

    FakeClock clock;
    FakeEventPump pump{clock};
    Pacer pacer{clock, pump};
    Shared shared;
    FakeMessages messages;
    double origin = clock.now();
};
