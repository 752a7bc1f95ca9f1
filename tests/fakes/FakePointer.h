// Records the mouse pointer state.
#pragma once

#include "core/PointerService.h"

// Keeps the last pointer state asked for and counts hourglass requests, repeated ones included,
// for tests to check.
class FakePointer : public PointerService {
public:
    void showHourglass() override {
        hourglass = true;
        ++hourglassCalls;
    }
    void showDefault() override { hourglass = false; }

    bool hourglass = false;
    int hourglassCalls = 0;
};
