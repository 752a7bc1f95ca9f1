#include "platform/SteadyClock.h"

#include <cerrno>
#include <cmath>
#include <sys/prctl.h>
#include <time.h>

namespace {
// The kernel may delay a sleep's end by the thread's timer slack, 50 us unless lowered: as
// long as a character at 115200 bit/s.
constexpr unsigned long SleepSlackNs = 1000;
} // namespace

SteadyClock::SteadyClock() {
    timer_.start();
}

double SteadyClock::seconds() {
    return static_cast<double>(timer_.nsecsElapsed()) / 1e9;
}

void SteadyClock::sleep(double seconds) {
    // The slack belongs to the thread; each target's thread lowers its own.
    thread_local const bool slackLowered = ::prctl(PR_SET_TIMERSLACK, SleepSlackNs) == 0;
    (void)slackLowered;
    if (!(seconds > 0))
        return;
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    timespec left{static_cast<time_t>(whole), static_cast<long>(fraction * 1e9)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}
