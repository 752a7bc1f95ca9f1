/*
 * Follows one printer through four states: setPresent notes its coming and going, and due, polled,
 * lets each arrival start one load at most.
 */
#include "core/PlugTrigger.h"

PlugTrigger::PlugTrigger(Clock& clock, bool present, double settleSeconds)
    : clock_(clock), settleSeconds_(settleSeconds), state_(present ? State::Held : State::Armed) {}

void PlugTrigger::setPresent(bool present) {
    if (!present) {
        state_ = State::Armed;
    } else if (state_ == State::Armed) {
        state_ = State::Settling;
        cameAt_ = clock_.seconds();
    }
}

void PlugTrigger::startedByHand() {
    // With no printer there the trigger stays Armed, so the next one plugged in still starts by
    // itself.
    if (state_ != State::Armed)
        state_ = State::Held;
}

bool PlugTrigger::due(const std::function<bool()>& readyNow) {
    if (state_ == State::Settling && clock_.seconds() - cameAt_ >= settleSeconds_)
        state_ = State::AwaitingReady;
    if (state_ != State::AwaitingReady || !readyNow())
        return false;
    state_ = State::Held;
    return true;
}
