#include "platform/QtTcpSocketService.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

QtTcpSocketService::QtTcpSocketService() {
    // Qt reports an ending connection (closing, or an error) while it still holds the
    // descriptor, and drops it right after.
    QObject::connect(&socket_, &QAbstractSocket::stateChanged, &socket_, [this] { noteUnsent(); });
    QObject::connect(&socket_, &QAbstractSocket::errorOccurred, &socket_,
                     [this](QAbstractSocket::SocketError error) {
                         noteUnsent();
                         if (handler_)
                             handler_(static_cast<int>(error), socket_.errorString());
                     });
}

void QtTcpSocketService::connectTo(const QString& host, uint16_t port) {
    unsentAtEnd_ = 0;
    socket_.connectToHost(host, port);
}

bool QtTcpSocketService::isConnected() const {
    return socket_.state() == QAbstractSocket::ConnectedState;
}

bool QtTcpSocketService::send(const QByteArray& block) {
    return socket_.write(block) == block.size();
}

std::optional<qint64> QtTcpSocketService::liveUnsent() const {
    const qintptr descriptor = socket_.socketDescriptor();
    if (descriptor == -1)
        return std::nullopt;
    // SIOCOUTQ: what the kernel holds until the peer acknowledges it.
    int unacknowledged = 0;
    if (::ioctl(static_cast<int>(descriptor), SIOCOUTQ, &unacknowledged) != 0)
        unacknowledged = 0;
    return socket_.bytesToWrite() + unacknowledged;
}

void QtTcpSocketService::noteUnsent() {
    if (const std::optional<qint64> live = liveUnsent())
        unsentAtEnd_ = *live;
}

qint64 QtTcpSocketService::unsentBytes() const {
    return liveUnsent().value_or(unsentAtEnd_);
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
    unsentAtEnd_ = 0;
}
