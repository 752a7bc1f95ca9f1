// A transport that counts what the printer link it wraps takes: every payload that leaves
// the failure flag clear counts with the bytes the pair rule makes of it.
#pragma once

#include "core/RunState.h"
#include "core/Transport.h"

class CountingTransport : public Transport {
public:
    CountingTransport(Shared& shared, Transport& inner) : shared_(shared), inner_(inner) {}

    void openStep() override { inner_.openStep(); }
    void closeStep() override { inner_.closeStep(); }
    void readinessTest() override { inner_.readinessTest(); }
    void transmit(const QString& payload) override;
    void afterFailedOpen() override { inner_.afterFailedOpen(); }
    QString linkName() const override { return inner_.linkName(); }

    qint64 bytesSent() const { return bytes_; }

private:
    Shared& shared_;
    Transport& inner_;
    qint64 bytes_ = 0;
};
