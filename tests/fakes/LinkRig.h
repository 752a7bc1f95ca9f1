// A whole load engine on the fake clock: records with defaults, a scriptable link for every
// interface, recording messages, pointer and window.
#pragma once

#include "FakeClock.h"
#include "FakeEventPump.h"
#include "FakeLoadView.h"
#include "FakeMessages.h"
#include "FakePointer.h"
#include "FakeTransport.h"
#include "core/LinkCore.h"
#include "core/LoadSequence.h"

struct LinkRig {
    LinkRig() {
        Init_Setting(shared);
        for (int kind = 1; kind <= 4; ++kind)
            link.setTransport(kind, &transport);
        link.setReplyOperations(&transport);
        messages.clock = [this] { return clock.now(); };
        view.origin = clock.now();
    }
    // Milliseconds on the fake clock since the rig was made.
    int ms(double at) const { return qRound((at - origin) * 1000); }

    FakeClock clock;
    FakeEventPump pump{clock};
    Pacer pacer{clock, pump};
    Shared shared;
    FakeMessages messages;
    FakePointer pointer;
    FakeLoadView view{&clock};
    FakeTransport transport{shared, clock};
    LinkCore link{shared, pacer, messages};
    LoadSequence sequence{link, messages, pointer, view};
    double origin = clock.now();
};
