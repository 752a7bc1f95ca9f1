// The TCP client socket of the network link. Errors arrive through the error handler, and only
// while window events are processed, never from inside a call.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class SocketService {
public:
    // Error number and the socket's description of it.
    using ErrorHandler = std::function<void(int number, const QString& description)>;

    virtual ~SocketService() = default;
    // Starts connecting to host:port and returns at once; a later failure comes as an error.
    // May throw std::runtime_error when the request itself is refused.
    virtual void connectTo(const QString& host, uint16_t port) = 0;
    virtual bool isConnected() const = 0;
    // Queues the whole block for sending; false when the socket refuses it.
    virtual bool send(const QByteArray& block) = 0;
    // Bytes queued by send() that the printer has not acknowledged yet: those still in the
    // socket's own buffer and those in the system's send queue. Once the connection has ended,
    // those it left unacknowledged as it ended, until the next connect or close.
    virtual qint64 unsentBytes() const = 0;
    // Ends the socket at once, whatever its state: a connection still being made is given up
    // and reports no error later. Bytes the printer has not acknowledged are dropped, also
    // those in the system's send queue: nothing reaches the printer after the close.
    virtual void close() = 0;
    virtual void setErrorHandler(ErrorHandler handler) = 0;
};
