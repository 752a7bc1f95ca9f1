// The program's waits: Wait_Time (events processed, deadline on the monotonic clock), the
// device poll with a time limit and the pauses its caller sets, and the single event pump of
// the transmitters.
#pragma once

#include "platform/Clock.h"
#include "platform/EventPump.h"

#include <atomic>
#include <functional>

// How a poll spends the time between two readings, in seconds from the poll's start: asleep
// until sleepUntil (a long sleep there ends with a short one), reading without pause until
// spinUntil, then asleep for nap between readings. All zero: it reads without pause throughout.
struct PollPace {
    double sleepUntil = 0;
    double spinUntil = 0;
    double nap = 0;
};

class Pacer {
public:
    Pacer(Clock& clock, EventPump& pump) : clock_(clock), pump_(pump) {}

    // Waits the given milliseconds while window events keep being processed. Handlers run
    // inside; callers look at the state again afterwards.
    void Wait_Time(int milliseconds);

    // Polls `ready` without pumping events until it holds or limitMs have passed since the
    // poll began; the verdict is a fresh reading taken after the poll. Between readings it
    // sleeps as `pace` says, never past the limit.
    bool pollUntil(int limitMs, const std::function<bool()>& ready, const PollPace& pace = {});

    // Processes pending window events once.
    void pumpEvents() { pump_.processPending(); }

    Clock& clock() { return clock_; }

    // Makes every wait and poll honour the stop request `stop`, which another thread may set:
    // a wait then ends within a tenth of a second of it, a poll at once, and the link core
    // sends nothing more. The window never watches one, so its waits are untouched.
    void watchStop(const std::atomic<bool>* stop) { stop_ = stop; }
    bool stopRequested() const { return stop_ && stop_->load(); }

private:
    Clock& clock_;
    EventPump& pump_;
    const std::atomic<bool>* stop_ = nullptr;
};
