// The serial link: open, readiness and close with DSR as the printer's ready line, the
// transmitter COMPrint (one byte, then wait for the line to drain), and the receive side that
// the load sequence's reply check reads.
#pragma once

#include "core/Pacer.h"
#include "core/RunState.h"
#include "core/Transport.h"
#include "platform/SerialPortService.h"

// The port's line settings text: COMBaud 192, COMParity 0, COMBitLen 8 give "19200,N,8,1".
// Parity 0 none, 1 odd, 2 even; one stop bit always.
QString lineSettingsText(int16_t comBaud, uint8_t comParity, uint8_t comBitLen);

class SerialTransport : public Transport, public ReplyOperations {
public:
    SerialTransport(Shared& shared, Pacer& pacer, SerialPortService& port)
        : shared_(shared), pacer_(pacer), port_(port) {}

    // Hands COMBaud, COMParity and COMBitLen to the port; they govern the line from the next
    // open. Called by the interface summary while the serial interface is selected.
    void applyLineSettings();

    // Sends one hex payload byte by byte; sets ErrFlag when DSR stays down for 1000 ms or a
    // byte does not leave the transmit queue within 5000 ms. Sends nothing while ErrFlag is set.
    void COMPrint(const QString& payload);

    void openStep() override;
    void closeStep() override;
    void readinessTest() override;
    void transmit(const QString& payload) override { COMPrint(payload); }
    QString linkName() const override;

    int countWaiting() override { return port_.bytesReceived(); }
    QByteArray readWaiting() override { return port_.read(); }
    void discardWaiting() override { port_.discardReceived(); }

private:
    Shared& shared_;
    Pacer& pacer_;
    SerialPortService& port_;
};
