// The program's waits: Wait_Time (events processed, deadline on the monotonic clock), the
// tight device poll with a time limit, and the single event pump of the transmitters.
#pragma once

#include "platform/Clock.h"
#include "platform/EventPump.h"

#include <functional>

class Pacer {
public:
    Pacer(Clock& clock, EventPump& pump) : clock_(clock), pump_(pump) {}

    // Waits the given milliseconds while window events keep being processed. Handlers run
    // inside; callers look at the state again afterwards.
    void Wait_Time(int milliseconds);

    // Polls `ready` without pumping events until it holds or limitMs have passed since the
    // poll began; the verdict is a fresh reading taken after the poll.
    bool pollUntil(int limitMs, const std::function<bool()>& ready);

    // Processes pending window events once.
    void pumpEvents() { pump_.processPending(); }

    Clock& clock() { return clock_; }

private:
    Clock& clock_;
    EventPump& pump_;
};
