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
    // Closes the socket whatever its state.
    virtual void close() = 0;
    virtual void setErrorHandler(ErrorHandler handler) = 0;
};
