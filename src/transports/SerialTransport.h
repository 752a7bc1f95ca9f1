// The serial link: open, readiness and close with DSR as the printer's ready line, the
// transmitter COMPrint (one byte, then wait for the line to drain; a whole payload at once on a
// USB-serial adapter), and the receive side that the load sequence's reply check reads.
#pragma once

#include "core/Pacer.h"
#include "core/RunState.h"
#include "core/Transport.h"
#include "platform/DeviceNames.h"
#include "platform/SerialPortService.h"

#include <optional>

// The port's line settings text: COMBaud 192, COMParity 0, COMBitLen 8 give "19200,N,8,1".
// Parity 0 none, 1 odd, 2 even; one stop bit always.
QString lineSettingsText(int16_t comBaud, uint8_t comParity, uint8_t comBitLen);

// How COMPrint hands a payload to the port. Byte: one byte at a time, each drained before the
// next, as on a UART. Line: the whole payload in one write, drained once, for a USB-serial
// adapter, where every write is a USB transfer and its drain costs a USB frame. Auto: Line
// when the port is a USB adapter, else Byte.
enum class SerialWrite { Auto, Byte, Line };

class SerialTransport : public Transport, public ReplyOperations {
public:
    // devices names the port's device for the link lock; without it the link has no name.
    SerialTransport(Shared& shared, Pacer& pacer, SerialPortService& port,
                    const DeviceMap* devices = nullptr)
        : shared_(shared), pacer_(pacer), port_(port), devices_(devices) {}

    // Hands COMBaud, COMParity and COMBitLen to the port; they govern the line from the next
    // open. Called by the interface summary while the serial interface is selected.
    void applyLineSettings();

    // Overrides the choice between byte and line writes (Auto by default).
    void setSerialWrite(SerialWrite way) { write_ = way; }
    // True when COMPrint writes whole payloads on the open port.
    bool writesLines() const;

    // Sends one payload's bytes, byte by byte or in one write; sets ErrFlag when DSR stays down for
    // 1000 ms or the transmit queue is not empty 5000 ms after a write. Sends nothing while
    // ErrFlag is set. Between readings of DSR and of the queue it sleeps for most of a
    // character's time on the line, so a load does not keep a core busy.
    void COMPrint(const QByteArray& bytes);

    void openStep() override;
    void closeStep() override;
    void readinessTest() override;
    QString linkName() const override;
    // A payload counts as taken when COMPrint, starting with ErrFlag clear, ends with it clear:
    // every byte has then left the port's transmit queue.
    void transmit(const QByteArray& bytes) override;
    // COMPrint returns only once the port has drained each payload: nothing is left to wait for.
    void drainStep() override {}
    QString printerState() const override { return {}; }
    void afterFailedOpen() override {}
    qint64 confirmedBytes() override { return confirmed_; }

    int countWaiting() override { return port_.bytesReceived(); }
    QByteArray readWaiting() override { return port_.read(); }
    void discardWaiting() override { port_.discardReceived(); }

private:
    // Writes the bytes, then polls until the transmit queue is empty: how many times it read
    // the queue, or nullopt, with ErrFlag set, when the port refuses the bytes or the queue
    // still holds bytes 5000 ms after the write.
    std::optional<int> writeAndDrain(const QByteArray& bytes, const PollPace& pace);
    // Seconds the line takes for one character at the records' line settings; 0 when unknown.
    double characterSeconds() const;

    Shared& shared_;
    Pacer& pacer_;
    SerialPortService& port_;
    const DeviceMap* devices_;
    qint64 confirmed_ = 0;
    SerialWrite write_ = SerialWrite::Auto;
};
