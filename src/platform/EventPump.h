// Processing of pending window events from inside a running handler. Waits block in the event
// loop until an event arrives or their time is up, so a long pause costs no CPU.
#pragma once

class EventPump {
public:
    virtual ~EventPump() = default;
    // Processes the events that are pending now and returns at once.
    virtual void processPending() = 0;
    // Blocks for at most the given seconds, processing every event that arrives meanwhile.
    virtual void processFor(double seconds) = 0;
};
