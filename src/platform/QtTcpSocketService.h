// The network link's socket: a QTcpSocket. Qt reports its errors (errorOccurred) only while
// events are processed, which is when the network transport expects them.
#pragma once

#include "platform/SocketService.h"

#include <QTcpSocket>

#include <optional>

class QtTcpSocketService : public SocketService {
public:
    QtTcpSocketService();

    void connectTo(const QString& host, uint16_t port) override;
    bool isConnected() const override;
    bool send(const QByteArray& block) override;
    qint64 unsentBytes() const override;
    void close() override;
    void setErrorHandler(ErrorHandler handler) override { handler_ = std::move(handler); }

private:
    // The live count while the socket has its descriptor; none once it has none.
    std::optional<qint64> liveUnsent() const;
    // Keeps the live count for when the connection ends and Qt drops the descriptor.
    void noteUnsent();

    QTcpSocket socket_;
    qint64 unsentAtEnd_ = 0;
    ErrorHandler handler_;
};
