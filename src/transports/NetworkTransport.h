// The LAN link: a TCP client to the printer's address and port. Each payload goes out as one
// block; connection failures arrive as the socket's error event, which sets ErrFlag and shows
// the "LAN Port ERROR!!" message. A printer that takes no byte for NoProgressLimitMs fails the
// link; one that reads slowly, or stops reading for a while to erase its flash, does not.
#pragma once

#include "core/MessageService.h"
#include "core/Pacer.h"
#include "core/RunState.h"
#include "core/Transport.h"
#include "platform/SocketService.h"

#include <array>

// The dotted host text of LANPrnIP: 10, 0, 0, 5 give "10.0.0.5".
QString hostText(const std::array<int16_t, 4>& octets);

class NetworkTransport : public Transport {
public:
    // How long a printer may take none of the unsent bytes before the link counts it as dead:
    // well beyond the pauses of a flash erase (up to 30 s) and the bursts in which a slow
    // reader's window reopens.
    static constexpr int NoProgressLimitMs = 60000;

    // Installs Winsock_Error as the socket's error handler for as long as the transport lives.
    NetworkTransport(Shared& shared, Pacer& pacer, SocketService& socket, MessageService& messages);
    ~NetworkTransport() override;
    NetworkTransport(const NetworkTransport&) = delete;
    NetworkTransport& operator=(const NetworkTransport&) = delete;

    // Sends one payload's bytes as one block, then pumps events and waits 10 ms; sets ErrFlag when
    // the socket is not connected or refuses the block, or when the printer has taken none of
    // the unsent bytes for NoProgressLimitMs. Sends even while ErrFlag is set.
    void LANPrint(const QByteArray& block);

    // The socket's error event: sets ErrFlag and shows the error number and description.
    void Winsock_Error(int number, const QString& description);

    void openStep() override;
    void closeStep() override { socket_.close(); }
    void readinessTest() override {}
    void transmit(const QByteArray& bytes) override { LANPrint(bytes); }
    // Waits until the printer has acknowledged every byte; sets ErrFlag when it takes none of
    // them for NoProgressLimitMs, or the connection ends first.
    void drainStep() override;
    QString printerState() const override { return {}; }
    QString linkName() const override;
    void afterFailedOpen() override {}
    // Bytes the printer acknowledged since the open.
    qint64 confirmedBytes() override;

private:
    // Reads the unsent count, then the state. True when the printer has taken bytes since the
    // last reading, or a connected socket has nothing left to take; that restarts the
    // no-progress limit.
    bool tookMore();
    // Milliseconds left of the no-progress limit; 0 or less once it is reached.
    int msToStall();

    Shared& shared_;
    Pacer& pacer_;
    SocketService& socket_;
    MessageService& messages_;
    qint64 queued_ = 0;       // bytes given to the socket since the open
    qint64 taken_ = 0;        // of those, acknowledged by the printer at the last reading
    double lastProgress_ = 0; // clock seconds when the printer last took bytes
};
