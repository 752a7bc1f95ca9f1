#include "core/Pacer.h"

#include <algorithm>

namespace {
// How long a wait that watches a stop request blocks before it looks at the request again.
constexpr double StopCheckSeconds = 0.1;
} // namespace

void Pacer::Wait_Time(int milliseconds) {
    const double deadline = clock_.seconds() + milliseconds / 1000.0;
    for (double now = clock_.seconds(); now < deadline && !stopRequested(); now = clock_.seconds())
        pump_.processFor(stop_ ? std::min(deadline - now, StopCheckSeconds) : deadline - now);
}

bool Pacer::pollUntil(int limitMs, const std::function<bool()>& ready, const PollPace& pace) {
    const double start = clock_.seconds();
    const double limit = limitMs / 1000.0;
    // One sleep until sleepUntil: a sleep that ended a little early is not followed by a
    // second one, which would end far too late.
    bool slept = false;
    while (!ready()) {
        const double elapsed = clock_.seconds() - start;
        if (elapsed >= limit || stopRequested())
            return ready();
        if (elapsed < pace.sleepUntil) {
            if (!slept)
                clock_.sleep(std::min(pace.sleepUntil, limit) - elapsed);
            slept = true;
        } else if (elapsed >= pace.spinUntil && pace.nap > 0) {
            clock_.sleep(std::min(pace.nap, limit - elapsed));
        }
    }
    return true;
}
