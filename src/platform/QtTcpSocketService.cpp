#include "platform/QtTcpSocketService.h"

QtTcpSocketService::QtTcpSocketService() {
    QObject::connect(&socket_, &QAbstractSocket::errorOccurred, &socket_,
                     [this](QAbstractSocket::SocketError error) {
                         if (handler_)
                             handler_(static_cast<int>(error), socket_.errorString());
                     });
}

void QtTcpSocketService::connectTo(const QString& host, uint16_t port) {
    // A socket still closing from the last link would ignore the new request.
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        socket_.abort();
    socket_.connectToHost(host, port);
}

bool QtTcpSocketService::isConnected() const {
    return socket_.state() == QAbstractSocket::ConnectedState;
}

bool QtTcpSocketService::send(const QByteArray& block) {
    return socket_.write(block) == block.size();
}

void QtTcpSocketService::close() {
    socket_.close();
}
