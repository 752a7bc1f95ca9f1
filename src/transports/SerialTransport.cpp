#include "transports/SerialTransport.h"

#include "core/HexPayload.h"

namespace {
constexpr int DsrWaitMs = 1000;
constexpr int DrainLimitMs = 5000;
constexpr uint8_t DsrDownAtOpen = 1;
} // namespace

QString Line_Settings_Text(int16_t comBaud, uint8_t comParity, uint8_t comBitLen) {
    // An out-of-range parity leaves the field empty, which the port refuses at the next open.
    return QString::number(comBaud) + QStringLiteral("00,") +
           QStringLiteral("NOE").mid(comParity, 1) + QLatin1Char(',') + QString::number(comBitLen) +
           QStringLiteral(",1");
}

void SerialTransport::Apply_Line_Settings() {
    const InterfaceSetting& s = shared_.Setting;
    port_.setLineSettings(Line_Settings_Text(s.COMBaud, s.COMParity, s.COMBitLen));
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
        pacer_.Pump_Events();
        return;
    }
    if (!pacer_.Poll_Until(DsrWaitMs, [this] { return port_.dsr(); }))
        r.ErrFlag = FlagSet;
    if (!isSet(r.ErrFlag)) {
        for (const char byte : Decode_Pairs(payload)) {
            if (!port_.write(QByteArray(1, byte))) {
                r.ErrFlag = FlagSet;
                break;
            }
            // -1 (the port is gone) ends the poll at once and fails the verdict.
            int waiting = 0;
            pacer_.Poll_Until(DrainLimitMs, [&] {
                waiting = port_.bytesWaitingToSend();
                return waiting <= 0;
            });
            if (waiting != 0) {
                r.ErrFlag = FlagSet;
                break;
            }
        }
    }
    pacer_.Pump_Events();
}
