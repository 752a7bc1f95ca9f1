#include "core/Pacer.h"

#include <algorithm>

namespace {
// How long a wait that watches a stop request blocks before it looks at the request again.
constexpr double StopCheckSeconds = 0.1;
// A sleep of a millisecond may end a few hundred microseconds late, one of a tenth as long
// within tens: the longer the sleep, the deeper the core idles, and a virtual machine's host
// deschedules the virtual core altogether. So a poll's sleep approaches its end with a short one.
constexpr double ApproachSeconds = 200e-6;
// The lateness figure is the 90th percentile of the sleeps' (see Pacer::wakeLateness). Each
// sleep moves it by a microsecond: up by nine tenths of one when the sleep woke later than the
// figure, down by a tenth when it woke in time, which holds it where one sleep in ten is later.
constexpr double LatenessQuantile = 0.9;
constexpr double LatenessStepSeconds = 1e-6;
} // namespace

void Pacer::learnLateness(double late) {
    measured_ = true;
    const double step = late > lateness_ ? LatenessQuantile : LatenessQuantile - 1;
    lateness_ = std::max(0.0, lateness_ + step * LatenessStepSeconds);
}

void Pacer::Wait_Time(int milliseconds) {
    const double deadline = clock_.seconds() + milliseconds / 1000.0;
    for (double now = clock_.seconds(); now < deadline && !stopRequested(); now = clock_.seconds())
        pump_.processFor(stop_ ? std::min(deadline - now, StopCheckSeconds) : deadline - now);
}

bool Pacer::pollSince(double start, int limitMs, const std::function<bool()>& ready,
                      const PollPace& pace) {
    const double limit = limitMs / 1000.0;
    // Asleep until sleepUntil in at most two sleeps: one that stops ApproachSeconds short of it
    // when it is further off, and one that stops wakeLateness short of it, the rest read
    // without pause. Neither is repeated, since a sleep that ended a little early would be
    // followed by one that ends far too late.
    bool approached = false;
    bool slept = false;
    // When the short sleep was due to end, from the start, until its lateness is learned from
    // the next reading of the clock; -1 when there is none to learn.
    double wakeDue = -1;
    // A poll that sleeps before its first reading starts as if that reading had said no.
    bool unread = pace.sleepBeforeReading;
    while (unread || !ready()) {
        unread = false;
        const double elapsed = clock_.seconds() - start;
        if (wakeDue >= 0) {
            learnLateness(elapsed - wakeDue);
            wakeDue = -1;
        }
        if (elapsed >= limit || stopRequested())
            return ready();
        if (elapsed < pace.sleepUntil) {
            const double left = std::min(pace.sleepUntil, limit) - elapsed;
            if (!approached && left > ApproachSeconds) {
                clock_.sleep(left - ApproachSeconds);
            } else if (!slept && left > lateness_) {
                clock_.sleep(left - lateness_);
                wakeDue = elapsed + left - lateness_;
                slept = true;
            } else if (!slept) {
                // Too close to sleep in: counted as a wake-up in time, so that a figure that a
                // passing stall drove above the time there is comes down and sleeps resume.
                learnLateness(0);
                slept = true;
            }
            approached = true;
        } else if (elapsed >= pace.spinUntil && pace.nap > 0) {
            clock_.sleep(std::min(pace.nap, limit - elapsed));
        }
    }
    // Ready at the first reading after the short sleep: the clock is read once more, after
    // that reading, so that a late wake-up counts too.
    if (wakeDue >= 0)
        learnLateness(clock_.seconds() - start - wakeDue);
    return true;
}
