// A fake monotonic clock for tests: time moves only when a wait or a sleep advances it, plus
// one microsecond per reading so that device polls end; the time spent asleep is counted, and
// sleeps can be made to end late as a real kernel's do. Scheduled
// actions run as soon as the clock reaches their time, which lets a test change a device mid-poll.
#pragma once

#include "platform/Clock.h"

#include <functional>
#include <map>

class FakeClock : public Clock {
public:
    explicit FakeClock(double start = 1000.0) : now_(start) {}

    double seconds() override {
        advance(tick_);
        return now_;
    }
    void sleep(double s) override {
        const double late = lateness ? lateness(s) : 0;
        slept += s + late;
        advance(s + late);
    }
    // Time without the cost of a reading.
    double now() const { return now_; }
    void advance(double s) {
        now_ += s;
        while (!actions_.empty() && actions_.begin()->first <= now_) {
            auto fn = actions_.begin()->second;
            actions_.erase(actions_.begin());
            fn();
        }
    }
    // Runs fn once the clock reaches the given time (seconds on this clock).
    void at(double s, std::function<void()> fn) { actions_.emplace(s, std::move(fn)); }
    // Runs fn after the given milliseconds from now.
    void after(int ms, std::function<void()> fn) { at(now_ + ms / 1000.0, std::move(fn)); }
    void setTick(double s) { tick_ = s; }

    double slept = 0; // seconds spent in sleep()
    // How late a sleep of the given seconds ends; unset: on time.
    std::function<double(double)> lateness;

private:
    double now_;
    double tick_ = 1e-6;
    std::multimap<double, std::function<void()>> actions_;
};
