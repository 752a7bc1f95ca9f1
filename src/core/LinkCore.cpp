/*
 * Routes each link operation to the transport that Interface selects at the moment of the call,
 * and reports failure through the shared ErrFlag, turning an exception from the open step into
 * that flag. Open_Port resets the byte counts and takes the lock, sends add to the dispatched
 * count while the flag stays clear, and Close_Port keeps the confirmed count and gives the lock
 * back. A failed open still needs Close_Port, since nothing else here releases the lock.
 */
#include "core/LinkCore.h"

#include "BuildConfig.h"
#include "core/HexPayload.h"

QByteArray commandFrame(const QString& letterDigits) {
    return QByteArrayLiteral("\x1B\x5A") + decodePairs(letterDigits) +
           QByteArray(BuildConfig::AccessString);
}

void LinkCore::setTransport(int kind, Transport* transport) {
    if (kind >= 1 && kind <= 4)
        transports_[kind - 1] = transport;
}

Transport* LinkCore::selected() const {
    const int kind = shared_.Setting.Interface;
    // Interface 1 reads slot 0 and 4 reads slot 3; a value outside that range, or a slot never
    // wired, gives null, which the callers must test for.
    return kind >= 1 && kind <= 4 ? transports_[kind - 1] : nullptr;
}

bool LinkCore::Open_Port() {
    RunState& r = shared_.State;
    // A stopped run opens nothing and says nothing: the stop is its own report.
    if (stopRequested()) {
        // Leaves before the counts, lockState_ and open_ are touched, so those still describe the
        // previous open.
        r.ErrFlag = FlagSet;
        return false;
    }
    r.ErrFlag = FlagClear;
    r.ErrCode = 0;
    dispatched_ = 0;
    confirmedAtClose_ = 0;
    open_ = true;
    Transport* selectedLink = selected();
    // A link another loader holds, or whose lock file cannot be used, fails as a port in use
    // does, with code 00, untouched.
    lockState_ = lock_ && selectedLink ? lock_->acquire(selectedLink->linkName()) : LinkLock::Held;
    if (lockState_ == LinkLock::InUse || lockState_ == LinkLock::Unusable) {
        r.ErrFlag = FlagSet;
    } else {
        try {
            if (selectedLink)
                selectedLink->openStep();
            else
                throw LinkFault("no transport for this interface");
        } catch (const std::exception&) {
            // ErrCode keeps what the step had set before the fault.
            r.ErrFlag = FlagSet;
        }
    }
    // The open step can fail in two ways, by throwing or by setting ErrFlag itself; both are
    // caught by this one test.
    if (!isSet(r.ErrFlag))
        return true;
    for (Transport* t : transports_)
        if (t)
            t->afterFailedOpen();
    // The code is padded to two digits: an ErrCode of 10 is shown as 0A.
    messages_.show(MessageId::PortOpenFailed,
                   {QStringLiteral("%1").arg(r.ErrCode, 2, 16, QChar('0')).toUpper()});
    return false;
}

void LinkCore::Close_Port() {
    Transport* t = selected();
    // Read before the close: a closed link has nothing left to ask.
    if (t && open_)
        confirmedAtClose_ = t->confirmedBytes();
    open_ = false;
    if (t)
        t->closeStep();
    if (lock_)
        lock_->release();
}

QString LinkCore::printerState() const {
    const Transport* t = selected();
    return t ? t->printerState() : QString();
}

qint64 LinkCore::confirmedBytes() {
    Transport* t = selected();
    return open_ && t ? t->confirmedBytes() : confirmedAtClose_;
}

bool LinkCore::Check_Ready() {
    shared_.State.ErrFlag = FlagClear;
    if (stopRequested())
        shared_.State.ErrFlag = FlagSet;
    else if (Transport* t = selected())
        t->readinessTest();
    else
        shared_.State.ErrFlag = FlagSet;
    return !isSet(shared_.State.ErrFlag);
}

void LinkCore::sendDispatch(const QByteArray& bytes) {
    if (stopRequested())
        shared_.State.ErrFlag = FlagSet;
    else if (Transport* t = selected())
        t->transmit(bytes);
    else
        shared_.State.ErrFlag = FlagSet;
    // A failed payload adds nothing, so the count stays at the end of the last payload that went
    // out whole.
    if (!isSet(shared_.State.ErrFlag))
        dispatched_ += bytes.size();
}

void LinkCore::drainPort() {
    if (Transport* t = selected())
        t->drainStep();
}

void LinkCore::Send_Command(const QString& letterDigits) {
    sendDispatch(commandFrame(letterDigits));
    if (isSet(shared_.State.ErrFlag))
        messages_.show(MessageId::DataOutputFailed);
}
