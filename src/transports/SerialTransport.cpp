#include "transports/SerialTransport.h"

#include "core/HexPayload.h"
#include "platform/DeviceNames.h"

namespace {
constexpr int DsrWaitMs = 1000;
constexpr int DrainLimitMs = 5000;
constexpr uint8_t DsrDownAtOpen = 1;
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

void SerialTransport::openStep() {
    RunState& r = shared_.State;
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
    return serialDevicePath(shared_.Setting.COMPort);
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

void SerialTransport::COMPrint(const QString& payload) {
    RunState& r = shared_.State;
    if (payload.isEmpty()) {
        pacer_.pumpEvents();
        return;
    }
    if (!pacer_.pollUntil(DsrWaitMs, [this] { return port_.dsr(); }))
        r.ErrFlag = FlagSet;
    if (!isSet(r.ErrFlag)) {
        for (const char byte : decodePairs(payload)) {
            if (!port_.write(QByteArray(1, byte))) {
                r.ErrFlag = FlagSet;
                break;
            }
            // -1 (the port is gone) ends the poll at once and fails the verdict.
            int waiting = 0;
            pacer_.pollUntil(DrainLimitMs, [&] {
                waiting = port_.bytesWaitingToSend();
                return waiting <= 0;
            });
            if (waiting != 0) {
                r.ErrFlag = FlagSet;
                break;
            }
        }
    }
    pacer_.pumpEvents();
}
