// The USB placeholder: its open, readiness test and close succeed and do nothing, and USBPrint
// sends nothing. The interface dialog never offers it as a choice.
#pragma once

#include "core/Pacer.h"
#include "core/Transport.h"

class UsbTransport : public Transport {
public:
    explicit UsbTransport(Pacer& pacer) : pacer_(pacer) {}

    // Pumps window events once; sends nothing and leaves ErrFlag alone.
    void USBPrint(const QByteArray&) { pacer_.pumpEvents(); }

    void openStep() override {}
    void closeStep() override {}
    void readinessTest() override {}
    void transmit(const QByteArray& bytes) override { USBPrint(bytes); }
    QString linkName() const override { return {}; }
    void drainStep() override {}
    void afterFailedOpen() override {}
    qint64 confirmedBytes() override { return 0; }
    QString printerState() const override { return {}; }

private:
    Pacer& pacer_;
};
