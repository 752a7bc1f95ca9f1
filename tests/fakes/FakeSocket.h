// A scriptable TCP socket: the test sets whether it is connected, can refuse sends or the
// connection request itself, and raises errors through the installed handler (from inside an
// event pump, as the real socket does). Every block sent is recorded with its time. The printer
// takes every byte at once, unless the test holds them unsent and lets them go itself.
#pragma once

#include "FakeClock.h"
#include "core/Transport.h"
#include "platform/SocketService.h"

#include <QList>
#include <QStringList>

struct SentBlock {
    QByteArray bytes;
    double at; // fake clock seconds
};

class FakeSocket : public SocketService {
public:
    explicit FakeSocket(FakeClock& clock) : clock_(clock) {}

    void connectTo(const QString& host, uint16_t port) override {
        log << QStringLiteral("connect %1:%2").arg(host).arg(port);
        if (throwOnConnect)
            throw LinkFault("connection request refused");
        connected = connectSucceeds;
    }
    bool isConnected() const override { return connected; }
    bool send(const QByteArray& block) override {
        if (!connected || refuseSends)
            return false;
        blocks.append({block, clock_.now()});
        if (holdSent)
            unsent += block.size();
        return true;
    }
    qint64 unsentBytes() const override { return unsent; }
    void close() override {
        log << "close";
        connected = false;
        unsent = 0;
    }
    void setErrorHandler(ErrorHandler h) override { handler = std::move(h); }

    // What the socket reports when the connection fails or breaks.
    void raiseError(int number, const QString& description) {
        if (handler)
            handler(number, description);
    }

    bool connectSucceeds = true; // connectTo leaves the socket connected
    bool throwOnConnect = false;
    bool refuseSends = false;
    bool connected = false;
    bool holdSent = false; // blocks sent count as unsent until the test lowers `unsent`
    qint64 unsent = 0;
    QStringList log;
    QList<SentBlock> blocks;
    ErrorHandler handler;

private:
    FakeClock& clock_;
};
