// When a link's load starts by itself because its printer was plugged in: once the printer has
// been there for the settle time and its state reads ready; then not again until that printer
// has gone, so a printer left plugged in is never loaded twice. A USB printer is there from the
// device watcher's appearance to its going; a serial printer while it holds DSR up.
#pragma once

#include "platform/Clock.h"

#include <functional>

class PlugTrigger {
public:
    enum class State {
        Armed,         // waits for a printer
        Settling,      // a printer came; waits out the settle time
        AwaitingReady, // settled; waits for its state to read ready
        Held,          // a printer is there that is not to be loaded again until it goes
    };

    // A freshly plugged USB printer is still being set up (udev's rules give its node its
    // permissions) and may answer busy for a moment; a connector being pushed home makes DSR
    // bounce. One second is past both, and short beside an operator's reach for the next unit.
    static constexpr double SettleSeconds = 1.0;

    // present: a printer is there already as the link starts watching. Whether it was loaded
    // cannot be known, so it is held: a key or a button loads it, or plugging it in again.
    PlugTrigger(Clock& clock, bool present, double settleSeconds = SettleSeconds);

    // The printer came (appeared, DSR rose) or went (gone, DSR fell). Repeats are ignored.
    void setPresent(bool present);
    // A run was started by a key or a button: the printer there now is held.
    void startedByHand();
    // Asked on every tick of the front end's timer: true once per plugging in, when the load is
    // to start. readyNow reads the printer's state; it is asked only once the printer settled.
    bool due(const std::function<bool()>& readyNow);

    State state() const { return state_; }

private:
    Clock& clock_;
    double settleSeconds_;
    State state_;
    double cameAt_ = 0;
};
