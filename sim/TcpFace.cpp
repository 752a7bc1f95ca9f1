#include "sim/TcpFace.h"

#include <QHostAddress>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A printer's input buffer holds a few KiB: one that stops reading soon holds the sender back.
// Both the socket's own buffer and the kernel's receive buffer are kept that small.
constexpr qint64 ReadBufferSize = 4096;
constexpr int ReceiveBufferSize = 4096;
constexpr qint64 ChunkSize = 4096;
// A slow reader takes a tenth of its rate ten times a second.
constexpr int SlowReadTickMs = 100;
} // namespace

TcpFace::TcpFace(PrinterModel& model, QObject* parent) : QObject(parent), model_(model) {
    connect(&server_, &QTcpServer::newConnection, this, &TcpFace::takeNextConnection);
    readLater_.setSingleShot(true);
    connect(&readLater_, &QTimer::timeout, this, &TcpFace::readConnection);
}

TcpFace::~TcpFace() {
    stop();
}

bool TcpFace::start(const QHostAddress& address, quint16 port) {
    stop();
    if (!address.isLoopback()) {
        error_ = QStringLiteral("%1 is not a loopback address").arg(address.toString());
        return false;
    }
    if (port != 0)
        return take(address, port);
    // From a random place in the range, so simulators started together rarely contend.
    const int span = LastFreePort - FirstFreePort + 1;
    const int offset = static_cast<int>(QRandomGenerator::global()->bounded(span));
    for (int i = 0; i < span; ++i)
        if (take(address, static_cast<quint16>(FirstFreePort + (offset + i) % span)))
            return true;
    error_ = QStringLiteral("no free port from %1 to %2").arg(FirstFreePort).arg(LastFreePort);
    return false;
}

bool TcpFace::take(const QHostAddress& address, quint16 port) {
    if (!model_.misbehaviour().refuseConnections) {
        if (!server_.listen(address, port)) {
            error_ = server_.errorString();
            return false;
        }
        // Set on the listener, each connection has it from its handshake on: the window it
        // first offers the sender is already small.
        ::setsockopt(static_cast<int>(server_.socketDescriptor()), SOL_SOCKET, SO_RCVBUF,
                     &ReceiveBufferSize, sizeof ReceiveBufferSize);
        port_ = port;
        return true;
    }

    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof *in4;
    }
    // Bound but never listening: the kernel refuses every connection. Without SO_REUSEADDR,
    // so that no server can listen on the port while it is held.
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    refusingSocket_ = fd;
    port_ = port;
    return true;
}

void TcpFace::stop() {
    if (connection_)
        closeConnection(QStringLiteral("LAN: connection closed by the simulator"));
    server_.close();
    if (refusingSocket_ >= 0)
        ::close(refusingSocket_);
    refusingSocket_ = -1;
    port_ = 0;
}

void TcpFace::takeNextConnection() {
    if (connection_ || !server_.hasPendingConnections())
        return;
    connection_ = server_.nextPendingConnection();
    connection_->setReadBufferSize(ReadBufferSize);
    connectionLines_ = 0;
    connectionBytes_ = 0;
    paused_ = false;
    closing_ = false;
    model_.note(QStringLiteral("LAN: connection from %1:%2")
                    .arg(connection_->peerAddress().toString())
                    .arg(connection_->peerPort()));
    connect(connection_, &QTcpSocket::readyRead, this, &TcpFace::readConnection);
    connect(connection_, &QTcpSocket::disconnected, this, &TcpFace::endConnection);
    readConnection();
}

void TcpFace::readConnection() {
    const Misbehaviour& m = model_.misbehaviour();
    if (!connection_ || m.acceptNeverRead || readLater_.isActive())
        return;
    const int dropAfter = m.dropAfterLines;
    while (connection_->bytesAvailable() > 0 && model_.ready()) {
        qint64 take = qMin(ChunkSize, model_.room());
        if (m.pauseAfterBytes >= 0 && !paused_ && !closing_) {
            if (connectionBytes_ >= m.pauseAfterBytes) {
                paused_ = true;
                model_.note(QStringLiteral("LAN: reading paused for %1 ms after %2 bytes")
                                .arg(m.pauseMs)
                                .arg(connectionBytes_));
                readLater_.start(m.pauseMs);
                return;
            }
            take = qMin(take, m.pauseAfterBytes - connectionBytes_);
        }
        const bool slow = m.readRate > 0 && !closing_;
        if (slow)
            take = qMin(take, qMax<qint64>(1, m.readRate * SlowReadTickMs / 1000));
        QByteArray chunk = connection_->read(take);
        connectionBytes_ += chunk.size();
        if (dropAfter > 0) {
            // Feed up to the line that reaches the limit, then drop the connection.
            for (qsizetype i = 0; i < chunk.size(); ++i) {
                if (chunk[i] == '\n' && ++connectionLines_ >= dropAfter) {
                    model_.feed(QByteArrayView(chunk).first(i + 1));
                    dropConnection();
                    return;
                }
            }
        }
        model_.feed(chunk);
        if (slow) {
            readLater_.start(SlowReadTickMs);
            return;
        }
    }
}

void TcpFace::endConnection() {
    // The bytes the printer's buffers took are all read, as a printer works off its buffer.
    closing_ = true;
    readLater_.stop();
    readConnection();
    if (!connection_)
        return; // dropped by the last lines it sent
    closeConnection(QStringLiteral("LAN: connection closed"));
    takeNextConnection();
}

void TcpFace::dropConnection() {
    closeConnection(QStringLiteral("LAN: connection dropped after %1 lines").arg(connectionLines_));
    takeNextConnection();
}

void TcpFace::closeConnection(const QString& event) {
    readLater_.stop();
    model_.note(event);
    connection_->disconnect(this);
    connection_->abort(); // harmless once the peer has closed
    connection_->deleteLater();
    connection_ = nullptr;
    model_.endOfStream();
}
