// An event pump on the fake clock that lets real devices keep up: each wait moves the fake
// clock on at once, then runs the real event loop for a hundredth of that time, so that the
// simulated printer behind a loopback socket, a FIFO or a pseudo-terminal gets its turn. A
// whole START with its 14 s of pauses takes a fraction of a second.
#pragma once

#include "FakeClock.h"
#include "platform/EventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

class TimeLapsePump : public EventPump {
public:
    static constexpr double Compression = 100;

    explicit TimeLapsePump(FakeClock& clock) : clock_(clock) {}

    void processPending() override { QCoreApplication::processEvents(); }
    void processFor(double seconds) override {
        clock_.advance(seconds);
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(seconds * 1000 / Compression), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }

private:
    FakeClock& clock_;
};
