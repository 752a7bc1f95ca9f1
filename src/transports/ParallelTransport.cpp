/*
 * Carries payload bytes to a parallel-port printer by one of three routes: a USB transport, a
 * device opened by name, or the port's registers. openStep settles whether USB is used and keeps
 * that in usbOpen_, which the later steps test before deviceMode(), so it must run first. The
 * device and register routes report failure through ErrFlag and count accepted bytes in
 * confirmed_.
 */
#include "transports/ParallelTransport.h"

#include "platform/DeviceNames.h"
#include "transports/WinIo.h"

namespace {
constexpr int32_t StatusReady = 0xD8; // not busy, no acknowledge, paper, on line, no fault
// Strobe asserted, then released; both keep SELECT IN asserted, INIT and AUTO FEED inactive.
constexpr uint8_t ControlStrobeOn = 0xCD;
constexpr uint8_t ControlStrobeOff = 0xCC;
constexpr int OpenSettleMs = 500;
constexpr int ReadyBeforeFirstByteMs = 1000;
constexpr int ReadyAfterByteMs = 5000;
} // namespace

QString lptDeviceName(uint8_t lptPort) {
    return QStringLiteral("LPT%1:").arg(lptPort);
}

bool ParallelTransport::readStatus() {
    // The status register is one above the base, 0x379 for a base of 0x378. The whole value must
    // match, so one differing bit means not ready.
    shared_.State.LastStatus = Get_Status(io_, base() + 1);
    return shared_.State.LastStatus == StatusReady;
}

void ParallelTransport::openStep() {
    RunState& r = shared_.State;
    confirmed_ = 0;
    usbOpen_ = deviceMode() && usb_ && usb_->drivesNode();
    if (usbOpen_) {
        usb_->openStep();
        return;
    }
    if (deviceMode()) {
        if (!device_.open(lptDeviceName(shared_.Setting.LPTPort)))
            r.ErrFlag = FlagSet;
        return;
    }
    pacer_.Wait_Time(OpenSettleMs);
    Init_Port_IO(io_, base());
    if (!readStatus()) {
        r.ErrFlag = FlagSet;
        // The low eight bits of the failing status become the error code: 0x58 is stored as 88.
        r.ErrCode = static_cast<uint8_t>(r.LastStatus);
    }
}

void ParallelTransport::closeStep() {
    if (usbOpen_)
        usb_->closeStep();
    else if (deviceMode())
        device_.close();
    else
        Shutdown_Port_IO(io_);
}

void ParallelTransport::readinessTest() {
    if (usbOpen_)
        usb_->readinessTest();
    else if (!deviceMode() && !readStatus())
        shared_.State.ErrFlag = FlagSet;
}

QString ParallelTransport::linkName() const {
    if (!devices_)
        return {};
    return deviceMode() ? devices_->lptPath(lptDeviceName(shared_.Setting.LPTPort))
                        : devices_->parportPath(base());
}

void ParallelTransport::afterFailedOpen() {
    // Both are closed whichever route the open tried.
    device_.close();
    if (usb_)
        usb_->afterFailedOpen();
}

void ParallelTransport::transmit(const QByteArray& bytes) {
    if (usbOpen_)
        usb_->transmit(bytes);
    else
        LPTPrint(bytes);
}

void ParallelTransport::drainStep() {
    // The register route has already waited for the printer after each byte.
    if (usbOpen_)
        usb_->drainStep();
}

void ParallelTransport::LPTPrint(const QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        if (deviceMode())
            sendToDevice(bytes);
        else
            sendToRegisters(bytes);
    }
    pacer_.pumpEvents();
}

void ParallelTransport::sendToDevice(const QByteArray& bytes) {
    for (const char byte : bytes) {
        // Bytes go singly, so confirmed_ stops at the failing one: if the fifth is refused, four
        // are counted.
        if (!device_.write(static_cast<uint8_t>(byte))) {
            shared_.State.ErrFlag = FlagSet;
            return;
        }
        ++confirmed_;
    }
}

void ParallelTransport::sendToRegisters(const QByteArray& bytes) {
    if (!pacer_.pollUntil(ReadyBeforeFirstByteMs, [this] { return readStatus(); })) {
        shared_.State.ErrFlag = FlagSet;
        return;
    }
    for (const char byte : bytes) {
        // The data must be on the port before the strobe pulse that tells the printer to take it.
        io_.writePort(base(), static_cast<uint8_t>(byte));
        io_.writePort(base() + 2, ControlStrobeOn);
        io_.writePort(base() + 2, ControlStrobeOff);
        // The limit starts anew for each byte, so it does not bound the whole payload. A byte that
        // times out here was strobed but is not counted.
        if (!pacer_.pollUntil(ReadyAfterByteMs, [this] { return readStatus(); })) {
            shared_.State.ErrFlag = FlagSet;
            return;
        }
        ++confirmed_;
    }
}
