#include "core/Pacer.h"

#include <algorithm>

namespace {
// How long a wait that watches a stop request blocks before it looks at the request again.
constexpr double StopCheckSeconds = 0.1;
// A sleep of a millisecond may end a few hundred microseconds late, one of a tenth as long
// within tens: the longer the sleep, the deeper the core idles, and a virtual machine's host
// deschedules the virtual core altogether. So a poll's sleep approaches its end with a short one.
constexpr double ApproachSeconds = 200e-6;
} // namespace

void Pacer::Wait_Time(int milliseconds) {
    const double deadline = clock_.seconds() + milliseconds / 1000.0;
    for (double now = clock_.seconds(); now < deadline && !stopRequested(); now = clock_.seconds())
        pump_.processFor(stop_ ? std::min(deadline - now, StopCheckSeconds) : deadline - now);
}

bool Pacer::pollUntil(int limitMs, const std::function<bool()>& ready, const PollPace& pace) {
    const double start = clock_.seconds();
    const double limit = limitMs / 1000.0;
    // Asleep until sleepUntil in at most two sleeps: one that stops ApproachSeconds short of it
    // when it is further off, and one for the rest. Neither is repeated, since a sleep that
    // ended a little early would be followed by one that ends far too late.
    bool approached = false;
    bool slept = false;
    while (!ready()) {
        const double elapsed = clock_.seconds() - start;
        if (elapsed >= limit || stopRequested())
            return ready();
        if (elapsed < pace.sleepUntil) {
            const double left = std::min(pace.sleepUntil, limit) - elapsed;
            if (!approached && left > ApproachSeconds) {
                clock_.sleep(left - ApproachSeconds);
            } else if (!slept) {
                clock_.sleep(left);
                slept = true;
            }
            approached = true;
        } else if (elapsed >= pace.spinUntil && pace.nap > 0) {
            clock_.sleep(std::min(pace.nap, limit - elapsed));
        }
    }
    return true;
}
