// The program's waits: Wait_Time (events processed, deadline on the monotonic clock), the
// device poll with a time limit and the pauses its caller sets, and the single event pump of
// the transmitters.
#pragma once

#include "platform/Clock.h"
#include "platform/EventPump.h"

#include <atomic>
#include <functional>

// How a poll spends the time between two readings, in seconds from the poll's start: asleep
// until about sleepUntil (a long sleep there ends with a short one, which ends as early as the
// pacer's sleeps lately woke late, the rest read without pause), reading without pause until
// spinUntil, then asleep for nap between readings. All zero: it reads without pause throughout.
// The first reading comes before the sleep unless sleepBeforeReading: a caller that knows the
// awaited moment cannot come sooner saves it.
struct PollPace {
    double sleepUntil = 0;
    double spinUntil = 0;
    double nap = 0;
    bool sleepBeforeReading = false;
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
    bool pollUntil(int limitMs, const std::function<bool()>& ready, const PollPace& pace = {}) {
        return pollSince(clock_.seconds(), limitMs, ready, pace);
    }
    // The same with the limit and the pace counted from `since`, an earlier reading of this
    // pacer's clock: a byte's drain counts from the moment its write began, since the line
    // starts sending it inside the write.
    bool pollSince(double since, int limitMs, const std::function<bool()>& ready,
                   const PollPace& pace);

    // Processes pending window events once.
    void pumpEvents() { pump_.processPending(); }

    Clock& clock() { return clock_; }

    // Makes every wait and poll honour the stop request `stop`, which another thread may set:
    // a wait then ends within a tenth of a second of it, a poll at once, and the link core
    // sends nothing more. The window never watches one, so its waits are untouched.
    void watchStop(const std::atomic<bool>* stop) { stop_ = stop; }
    bool stopRequested() const { return stop_ && stop_->load(); }

    // How late a short sleep of this pacer's thread wakes, in seconds: the 90th percentile as
    // far as its sleeps so far tell. A short sleep that nears sleepUntil ends this much before
    // it, so that it rarely wakes after the awaited moment (each microsecond after it is lost
    // for good) while the reading without pause that follows costs little CPU: nine times as
    // many wake-ups in time as late ones weigh a late microsecond nine times an early one.
    double wakeLateness() const { return lateness_; }
    // The figure to start from, until a sleep has measured one (0 if never given).
    void expectWakeLateness(double seconds) {
        if (!measured_)
            lateness_ = seconds;
    }

private:
    // Moves wakeLateness towards the 90th percentile of the sleeps' lateness.
    void learnLateness(double late);

    Clock& clock_;
    EventPump& pump_;
    const std::atomic<bool>* stop_ = nullptr;
    double lateness_ = 0;
    bool measured_ = false;
};
