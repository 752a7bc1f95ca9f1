#include "platform/SteadyClock.h"

SteadyClock::SteadyClock() {
    timer_.start();
}

double SteadyClock::seconds() {
    return static_cast<double>(timer_.nsecsElapsed()) / 1e9;
}
