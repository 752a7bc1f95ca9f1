// A whole load engine on the fake clock: records with defaults, a scriptable link for every
// interface, the command guard, START with the real serial-number stage, recording messages,
// pointer and window.
#pragma once

#include "ClockRig.h"
#include "FakeLoadView.h"
#include "FakePointer.h"
#include "FakeTransport.h"
#include "commands/SerialNumber.h"
#include "core/LinkCore.h"
#include "core/LoadSequence.h"

struct LinkRig : ClockRig {
    LinkRig() {
        for (int kind = 1; kind <= 4; ++kind)
            link.setTransport(kind, &transport);
        link.setReplyOperations(&transport);
        view.origin = clock.now();
    }

    FakePointer pointer;
    FakeLoadView view{&clock};
    FakeTransport transport{shared, clock};
    LinkCore link{shared, messages};
    CommandGuard guard;
    SerialNumberStage stamp{pacer, link, view, &view};
    LoadSequence sequence{shared, pacer, link, guard, messages, pointer, view, &view, stamp};
};
