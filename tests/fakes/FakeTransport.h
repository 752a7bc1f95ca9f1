// A scriptable printer link for the link core and the load sequence: records every step (the
// drain included) and the bytes each payload carries, and can be told to fail opens, readiness
// tests and sends, or to play a printer that stops taking bytes.
// It also serves the serial reply operations from a queue of received bytes.
#pragma once

#include "FakeClock.h"
#include "core/RunState.h"
#include "core/Transport.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>

#include <deque>

struct SentPayload {
    QByteArray bytes;
    double at;
};

class FakeTransport : public Transport, public ReplyOperations {
public:
    FakeTransport(Shared& shared, FakeClock& clock) : shared_(shared), clock_(clock) {}

    void openStep() override {
        steps << "open";
        if (throwOnOpen)
            throw LinkFault("port absent");
        if (openCode >= 0) {
            shared_.State.ErrCode = static_cast<uint8_t>(openCode);
            shared_.State.ErrFlag = FlagSet;
        }
        isOpen = true;
    }
    void closeStep() override {
        steps << "close";
        isOpen = false;
    }
    void readinessTest() override {
        steps << "ready";
        bool ready = true;
        if (!readiness.empty()) {
            ready = readiness.front();
            readiness.pop_front();
        }
        if (!ready)
            shared_.State.ErrFlag = FlagSet;
    }
    void transmit(const QByteArray& bytes) override {
        steps << "send";
        if ((failSendAt >= 0 && sends.size() >= failSendAt) || failedSends.contains(attempts++)) {
            shared_.State.ErrFlag = FlagSet;
            return;
        }
        sends.append({bytes, clock_.now()});
        if (onSend)
            onSend(sends.size());
    }
    void afterFailedOpen() override { steps << "afterFailedOpen"; }
    QString linkName() const override { return name; }
    QString printerState() const override { return state; }
    void drainStep() override {
        steps << "drain";
        if (confirmedBytes() < wire().size())
            shared_.State.ErrFlag = FlagSet;
    }
    qint64 confirmedBytes() override {
        const qint64 sent = wire().size();
        return takesAtMost < 0 ? sent : qMin<qint64>(sent, takesAtMost);
    }

    int countWaiting() override { return received.size(); }
    QByteArray readWaiting() override {
        QByteArray out = received;
        received.clear();
        return out;
    }
    void discardWaiting() override {
        steps << "discard";
        received.clear();
    }

    QByteArray wire() const {
        QByteArray all;
        for (const auto& s : sends)
            all += s.bytes;
        return all;
    }

    QStringList steps;
    QList<SentPayload> sends;
    bool isOpen = false;
    bool throwOnOpen = false;
    int openCode = -1;       // >= 0: the open fails with this ErrCode
    QString name;            // the link's name for the link lock
    QString state;           // the printer's state in words, as a USB printer reports it
    int failSendAt = -1;     // >= 0: every send from this index on fails
    qint64 takesAtMost = -1; // >= 0: the printer takes no more bytes than this
    QSet<int> failedSends;   // sends (counted from 0, failed ones too) that fail
    int attempts = 0;
    std::deque<bool> readiness; // results of the next readiness tests; ready when empty
    QByteArray received;        // bytes waiting in the receive buffer
    std::function<void(int)> onSend;

private:
    Shared& shared_;
    FakeClock& clock_;
};
