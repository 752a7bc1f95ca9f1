// The serial link: open, readiness and close with DSR as the printer's ready line, the
// transmitter COMPrint (one byte, then wait for the line to drain), and the receive side that
// the load sequence's reply check reads.
#pragma once

#include "core/Pacer.h"
#include "core/RunState.h"
#include "core/Transport.h"
#include "platform/DeviceNames.h"
#include "platform/SerialPortService.h"

// The port's line settings text: COMBaud 192, COMParity 0, COMBitLen 8 give "19200,N,8,1".
// Parity 0 none, 1 odd, 2 even; one stop bit always.
QString lineSettingsText(int16_t comBaud, uint8_t comParity, uint8_t comBitLen);

class SerialTransport : public Transport, public ReplyOperations {
public:
    // devices names the port's device for the link lock; without it the link has no name.
    SerialTransport(Shared& shared, Pacer& pacer, SerialPortService& port,
                    const DeviceMap* devices = nullptr)
        : shared_(shared), pacer_(pacer), port_(port), devices_(devices) {}

    // Hands COMBaud, COMParity and COMBitLen to the port; they govern the line from the next
    // open. Called by the interface summary while the serial interface is selected.
    void applyLineSettings();

    // Sends one hex payload byte by byte; sets ErrFlag when DSR stays down for 1000 ms or a
    // byte does not leave the transmit queue within 5000 ms. Sends nothing while ErrFlag is set.
    void COMPrint(const QString& payload);

    void openStep() override;
    void closeStep() override;
    void readinessTest() override;
    QString linkName() const override;
    // A payload counts as taken when COMPrint, starting with ErrFlag clear, ends with it clear:
    // every byte has then left the port's transmit queue.
    void transmit(const QString& payload) override;
    // COMPrint returns only once the port has drained each payload: nothing is left to wait for.
    void drainStep() override {}
    void afterFailedOpen() override {}
    qint64 confirmedBytes() override { return confirmed_; }

    int countWaiting() override { return port_.bytesReceived(); }
    QByteArray readWaiting() override { return port_.read(); }
    void discardWaiting() override { port_.discardReceived(); }

private:
    Shared& shared_;
    Pacer& pacer_;
    SerialPortService& port_;
    const DeviceMap* devices_;
    qint64 confirmed_ = 0;
};
