// The real monotonic clock (QElapsedTimer, CLOCK_MONOTONIC on Linux). Its sleeps are precise
// to a few microseconds: the thread's timer slack is lowered at its first sleep.
#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>

class SteadyClock : public Clock {
public:
    SteadyClock();
    double seconds() override;
    void sleep(double seconds) override;

private:
    QElapsedTimer timer_;
};
