// The real event pump: Qt's event loop of the GUI thread.
#pragma once

#include "platform/EventPump.h"

class QtEventPump : public EventPump {
public:
    void processPending() override;
    void processFor(double seconds) override;
};
