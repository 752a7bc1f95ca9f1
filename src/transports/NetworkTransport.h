// The LAN link: a TCP client to the printer's address and port. Each payload goes out as one
// block; connection failures arrive as the socket's error event, which sets ErrFlag and shows
// the "LAN Port ERROR!!" message.
#pragma once

#include "core/Pacer.h"
#include "core/RunState.h"
#include "core/Transport.h"
#include "platform/MessageService.h"
#include "platform/SocketService.h"

#include <array>

// The dotted host text of LANPrnIP: 10, 0, 0, 5 give "10.0.0.5".
QString hostText(const std::array<int16_t, 4>& octets);

class NetworkTransport : public Transport {
public:
    // Installs Winsock_Error as the socket's error handler for as long as the transport lives.
    NetworkTransport(Shared& shared, Pacer& pacer, SocketService& socket, MessageService& messages);
    ~NetworkTransport() override;
    NetworkTransport(const NetworkTransport&) = delete;
    NetworkTransport& operator=(const NetworkTransport&) = delete;

    // Sends one hex payload as one block, then pumps events and waits 10 ms; sets ErrFlag when
    // the socket is not connected or refuses the block. Sends even while ErrFlag is set.
    void LANPrint(const QString& payload);

    // The socket's error event: sets ErrFlag and shows the error number and description.
    void Winsock_Error(int number, const QString& description);

    void openStep() override;
    void closeStep() override { socket_.close(); }
    void readinessTest() override {}
    void transmit(const QString& payload) override { LANPrint(payload); }

private:
    Shared& shared_;
    Pacer& pacer_;
    SocketService& socket_;
    MessageService& messages_;
};
