// A console target's platform on the fake clock: the fake event pump and a scriptable
// transport on every interface, kept by the test so that it can read the wire and the device
// map afterwards.
#pragma once

#include "FakeClock.h"
#include "FakeEventPump.h"
#include "FakeTransport.h"
#include "run/TargetPlatform.h"

#include <optional>

struct FakeTarget {
    FakeClock clock;
    FakeEventPump pump{clock};
    std::optional<FakeTransport> transport;
    DeviceMap devices;                           // the map the target's links were given
    SerialWrite serialWrite = SerialWrite::Auto; // as the run wired it
    // Scripts the transport once it is made (failures, replies, actions at a send).
    std::function<void(FakeTransport&)> script;
};

class FakeTargetPlatform : public TargetPlatform {
public:
    explicit FakeTargetPlatform(FakeTarget& target) : target_(target) {}

    Clock& clock() override { return target_.clock; }
    EventPump& pump() override { return target_.pump; }
    void wire(Shared& shared, Pacer&, LinkCore& link, MessageService&, const DeviceMap& devices,
              SerialWrite serialWrite) override {
        target_.devices = devices;
        target_.serialWrite = serialWrite;
        FakeTransport& t = target_.transport.emplace(shared, target_.clock);
        for (int kind = 1; kind <= 4; ++kind)
            link.setTransport(kind, &t);
        link.setReplyOperations(&t);
        if (target_.script)
            target_.script(t);
    }

private:
    FakeTarget& target_;
};
