// The real monotonic clock (QElapsedTimer, CLOCK_MONOTONIC on Linux).
#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>

class SteadyClock : public Clock {
public:
    SteadyClock();
    double seconds() override;

private:
    QElapsedTimer timer_;
};
