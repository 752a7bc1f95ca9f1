#include "platform/QtTcpSocketService.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

QtTcpSocketService::QtTcpSocketService() {
    QObject::connect(&socket_, &QAbstractSocket::errorOccurred, &socket_,
                     [this](QAbstractSocket::SocketError error) {
                         if (handler_)
                             handler_(static_cast<int>(error), socket_.errorString());
                     });
}

void QtTcpSocketService::connectTo(const QString& host, uint16_t port) {
    socket_.connectToHost(host, port);
}

bool QtTcpSocketService::isConnected() const {
    return socket_.state() == QAbstractSocket::ConnectedState;
}

bool QtTcpSocketService::send(const QByteArray& block) {
    return socket_.write(block) == block.size();
}

qint64 QtTcpSocketService::unsentBytes() const {
    qint64 unsent = socket_.bytesToWrite();
    // SIOCOUTQ: what the kernel holds until the peer acknowledges it.
    int unacknowledged = 0;
    const qintptr descriptor = socket_.socketDescriptor();
    if (descriptor != -1 && ::ioctl(static_cast<int>(descriptor), SIOCOUTQ, &unacknowledged) == 0)
        unsent += unacknowledged;
    return unsent;
}

void QtTcpSocketService::close() {
    // With bytes still unacknowledged the connection is reset rather than shut down, so the
    // system does not go on sending them once the link is closed (a stopped or failed load).
    const qintptr descriptor = socket_.socketDescriptor();
    if (descriptor != -1 && unsentBytes() > 0) {
        const linger reset{1, 0};
        ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    // close() would leave a connect in progress running, to fail later with an error.
    socket_.abort();
}
