// The printer link core: every link is opened, tested, closed and written through here. It
// picks the transport by Interface, keeps the failure flag protocol and reports the two link
// failure messages.
#pragma once

#include "core/MessageService.h"
#include "core/RunState.h"
#include "core/Transport.h"
#include "platform/LinkLock.h"

#include <array>
#include <atomic>

// The 21 bytes of a command frame: 1Bh 5Ah, the command letters given as four hex digits, the
// 17 bytes of the access string.
QByteArray commandFrame(const QString& letterDigits);

class LinkCore {
public:
    LinkCore(Shared& shared, MessageService& messages) : shared_(shared), messages_(messages) {}

    // Wires the transport for Interface value kind (1..4). The core does not own it.
    void setTransport(int kind, Transport* transport);
    void setReplyOperations(ReplyOperations* replies) { replies_ = replies; }
    // The lock that keeps other loaders on this machine off an open link; none by default.
    void setLinkLock(LinkLock* lock) { lock_ = lock; }
    ReplyOperations* replyOperations() { return replies_; }

    // Once the stop request `stop` is set (another thread may set it), the open, the readiness
    // test and every send fail at once without touching the link, so no later byte goes out.
    void watchStop(const std::atomic<bool>* stop) { stop_ = stop; }

    // Opens the selected link unless another loader on this machine holds it, or its lock file
    // cannot be used; the link's lock is held until Close_Port.
    bool Open_Port();
    void Close_Port();
    // What the last Open_Port found of the link's lock, and for a lock file that could not be
    // used or a lock folder that is missing, what and why.
    LinkLock::State lockState() const { return lockState_; }
    QString lockProblem() const { return lock_ ? lock_->problem() : QString(); }
    // What the selected printer last said keeps it from being ready, in words; "" if nothing.
    QString printerState() const;
    bool Check_Ready();
    // Hands one payload's bytes to the selected link's transmitter.
    void sendDispatch(const QByteArray& bytes);
    void Send_Command(const QString& letterDigits);
    // Waits until the printer has taken every byte sent over the selected link; sets ErrFlag
    // when it stops taking them. Shows nothing.
    void drainPort();

    // Bytes of the payloads dispatched since the last open whose transmit left ErrFlag clear:
    // where each payload ends in the link's byte stream.
    qint64 dispatchedBytes() const { return dispatched_; }
    // Bytes the printer has taken since the last open, as the link confirmed them: read live
    // while the link is open, and as they stood when it was closed afterwards.
    qint64 confirmedBytes();

private:
    Transport* selected() const;
    bool stopRequested() const { return stop_ && stop_->load(); }

    Shared& shared_;
    MessageService& messages_;
    std::array<Transport*, 4> transports_{};
    ReplyOperations* replies_ = nullptr;
    const std::atomic<bool>* stop_ = nullptr;
    LinkLock* lock_ = nullptr;
    LinkLock::State lockState_ = LinkLock::Held;
    qint64 dispatched_ = 0;
    qint64 confirmedAtClose_ = 0;
    bool open_ = false;
};
