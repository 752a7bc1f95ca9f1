#include "transports/SerialTransport.h"

#include "platform/DeviceNames.h"

#include <algorithm>

namespace {
constexpr int DsrWaitMs = 1000;
constexpr int DrainLimitMs = 5000;
constexpr uint8_t DsrDownAtOpen = 1;
// About a short sleep's lateness with the thread's timer slack lowered (5 to 20 us): the figure
// the pacer starts from, and how long after a byte's expected end the drain poll keeps reading
// without pause before it naps.
constexpr double SpinMarginSeconds = 15e-6;
} // namespace

QString lineSettingsText(int16_t comBaud, uint8_t comParity, uint8_t comBitLen) {
    // An out-of-range parity leaves the field empty, which the port refuses at the next open.
    return QString::number(comBaud) + QStringLiteral("00,") +
           QStringLiteral("NOE").mid(comParity, 1) + QLatin1Char(',') + QString::number(comBitLen) +
           QStringLiteral(",1");
}

void SerialTransport::applyLineSettings() {
    const InterfaceSetting& s = shared_.Setting;
    port_.setLineSettings(lineSettingsText(s.COMBaud, s.COMParity, s.COMBitLen));
}

void SerialTransport::transmit(const QByteArray& bytes) {
    const bool clearBefore = !isSet(shared_.State.ErrFlag);
    COMPrint(bytes);
    if (clearBefore && !isSet(shared_.State.ErrFlag))
        confirmed_ += bytes.size();
}

void SerialTransport::openStep() {
    RunState& r = shared_.State;
    confirmed_ = 0;
    port_.selectPort(shared_.Setting.COMPort);
    if (!port_.open()) {
        r.ErrFlag = FlagSet;
        return;
    }
    port_.discardReceived();
    port_.discardToSend();
    // A failed open leaves the port open: the caller's Close_Port closes it.
    if (!port_.dsr()) {
        r.ErrFlag = FlagSet;
        r.ErrCode = DsrDownAtOpen;
    }
}

QString SerialTransport::linkName() const {
    return devices_ ? devices_->serialPath(shared_.Setting.COMPort) : QString();
}

void SerialTransport::closeStep() {
    if (!port_.isOpen())
        return;
    port_.discardReceived();
    port_.discardToSend();
    port_.close();
}

void SerialTransport::readinessTest() {
    if (!port_.dsr())
        shared_.State.ErrFlag = FlagSet;
}

bool SerialTransport::writesLines() const {
    return write_ == SerialWrite::Line || (write_ == SerialWrite::Auto && port_.isUsbAdapter());
}

double SerialTransport::characterSeconds() const {
    const InterfaceSetting& s = shared_.Setting;
    const int baud = s.COMBaud * 100;
    // Start bit, data bits, parity bit, one stop bit.
    const int bits = 1 + s.COMBitLen + (s.COMParity != 0 ? 1 : 0) + 1;
    return baud > 0 ? static_cast<double>(bits) / baud : 0.0;
}

std::optional<int> SerialTransport::writeAndDrain(const QByteArray& bytes, const PollPace& pace) {
    // The line starts on the bytes while the write is still returning: the pace counts from
    // before it, so that a slow write does not delay the next byte by its own length.
    const double writeBegan = pacer_.clock().seconds();
    if (!port_.write(bytes)) {
        shared_.State.ErrFlag = FlagSet;
        return std::nullopt;
    }
    // -1 (the port is gone) ends the poll at once and fails the verdict.
    int waiting = 0;
    int readings = 0;
    pacer_.pollSince(
        writeBegan, DrainLimitMs,
        [&] {
            ++readings;
            waiting = port_.bytesWaitingToSend();
            return waiting <= 0;
        },
        pace);
    if (waiting != 0) {
        shared_.State.ErrFlag = FlagSet;
        return std::nullopt;
    }
    return readings;
}

void SerialTransport::COMPrint(const QByteArray& bytes) {
    RunState& r = shared_.State;
    if (bytes.isEmpty()) {
        pacer_.pumpEvents();
        return;
    }
    // Readings a character's time apart: DSR and a queue of many bytes change no faster.
    const double character = characterSeconds();
    const PollPace napping{0, 0, character};
    if (!pacer_.pollUntil(
            DsrWaitMs, [this] { return port_.dsr(); }, napping))
        r.ErrFlag = FlagSet;
    if (!isSet(r.ErrFlag)) {
        if (writesLines()) {
            writeAndDrain(bytes, napping);
        } else {
            // A lone byte leaves the queue about one character after its write began: asleep
            // until just before (as early as this machine's sleeps wake late), reading without
            // pause around it, napping if it is late.
            pacer_.expectWakeLateness(SpinMarginSeconds);
            const double margin = std::min(SpinMarginSeconds, character / 4);
            PollPace perByte{character, character + margin, character};
            for (const char byte : bytes) {
                const std::optional<int> readings = writeAndDrain(QByteArray(1, byte), perByte);
                if (!readings)
                    break;
                // Still queued at the reading right after its write: this port holds a byte
                // until the line has sent it (a UART's FIFO did not take it at once), so the
                // payload's later bytes skip that reading.
                perByte.sleepBeforeReading = perByte.sleepBeforeReading || *readings > 1;
            }
        }
    }
    pacer_.pumpEvents();
}
