// The printer link core: every link is opened, tested, closed and written through here. It
// picks the transport by Interface, keeps the failure flag protocol and reports the two link
// failure messages.
#pragma once

#include "core/Pacer.h"
#include "core/RunState.h"
#include "core/Transport.h"
#include "platform/MessageService.h"

#include <array>

// The 42-digit payload of a command frame: "1B5A", the four digits of the command letters,
// the 34 digits of the access string.
QString Command_Frame(const QString& letterDigits);

class LinkCore {
public:
    LinkCore(Shared& shared, Pacer& pacer, MessageService& messages)
        : shared_(shared), pacer_(pacer), messages_(messages) {}

    // Wires the transport for Interface value kind (1..4). The core does not own it.
    void setTransport(int kind, Transport* transport);
    void setReplyOperations(ReplyOperations* replies) { replies_ = replies; }
    ReplyOperations* replyOperations() { return replies_; }

    // Once the pacer's stop request is set, the open, the readiness test and every send fail
    // at once without touching the link, so no later byte goes out.
    bool Open_Port();
    void Close_Port();
    bool Check_Ready();
    void Send_Dispatch(const QString& payload);
    void Send_Command(const QString& letterDigits);

    Pacer& pacer() { return pacer_; }
    Shared& shared() { return shared_; }

private:
    Transport* selected() const;

    Shared& shared_;
    Pacer& pacer_;
    MessageService& messages_;
    std::array<Transport*, 4> transports_{};
    ReplyOperations* replies_ = nullptr;
};
