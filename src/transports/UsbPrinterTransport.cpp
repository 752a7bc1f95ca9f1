#include "transports/UsbPrinterTransport.h"

#include "platform/UsbPrinterStatus.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int ReadyBeforeLineMs = 1000;
// A printer that takes no transfer for this long has stopped, as on the LAN: a flash erase
// holds a printer back for seconds, never for a minute.
constexpr double NoProgressSeconds = 60.0;
// The longest a single wait blocks, so a stop request is seen within a tenth of a second.
constexpr double WaitSliceSeconds = 0.1;
// Between status reads while the printer is not ready.
const PollPace StatusPace{0, 0, 0.001};
} // namespace

bool UsbPrinterTransport::readStatus() {
    const int status = port_.status();
    shared_.State.LastStatus = status;
    state_ = usbPrinterStateText(status);
    return usbPrinterReady(status);
}

void UsbPrinterTransport::openStep() {
    RunState& r = shared_.State;
    confirmed_ = 0;
    inFlight_ = 0;
    state_.clear();
    lastProgress_ = pacer_.clock().seconds();
    const QString node = linkName();
    if (!port_.open(node)) {
        // A link given no node has no printer to speak of; its front end knows why.
        if (!node.isEmpty())
            state_ = usbOpenFailureText(port_.openError());
        r.ErrFlag = FlagSet;
        return;
    }
    if (!readStatus()) {
        r.ErrFlag = FlagSet;
        r.ErrCode = static_cast<uint8_t>(std::max(r.LastStatus, 0));
    }
}

void UsbPrinterTransport::readinessTest() {
    if (!readStatus())
        shared_.State.ErrFlag = FlagSet;
}

void UsbPrinterTransport::transmit(const QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        if (!pacer_.pollUntil(
                ReadyBeforeLineMs, [this] { return readStatus(); }, StatusPace) ||
            !send(bytes))
            shared_.State.ErrFlag = FlagSet;
    }
    pacer_.pumpEvents();
}

bool UsbPrinterTransport::send(const QByteArray& bytes) {
    qint64 offset = 0;
    while (offset < bytes.size()) {
        if (!awaitTransfer())
            return false;
        const qint64 taken = port_.write(bytes.mid(offset));
        if (taken < 0)
            return false;
        if (taken > 0) {
            inFlight_ = taken;
            offset += taken;
            lastProgress_ = pacer_.clock().seconds();
        }
    }
    return true;
}

bool UsbPrinterTransport::awaitTransfer() {
    Clock& clock = pacer_.clock();
    for (;;) {
        const double left = lastProgress_ + NoProgressSeconds - clock.seconds();
        const bool lastLook = left <= 0 || pacer_.stopRequested();
        const int waitMs =
            lastLook ? 0 : static_cast<int>(std::ceil(std::min(left, WaitSliceSeconds) * 1000));
        const UsbPrinterPort::Transfer t = port_.awaitTransfer(waitMs);
        if (t == UsbPrinterPort::Transfer::Done) {
            confirmInFlight();
            return true;
        }
        if (t == UsbPrinterPort::Transfer::Failed || lastLook)
            return false;
    }
}

void UsbPrinterTransport::drainStep() {
    if (!awaitTransfer())
        shared_.State.ErrFlag = FlagSet;
}

void UsbPrinterTransport::confirmInFlight() {
    if (inFlight_ == 0)
        return;
    confirmed_ += inFlight_;
    inFlight_ = 0;
    lastProgress_ = pacer_.clock().seconds();
}

qint64 UsbPrinterTransport::confirmedBytes() {
    if (inFlight_ > 0 && port_.awaitTransfer(0) == UsbPrinterPort::Transfer::Done)
        confirmInFlight();
    return confirmed_;
}
