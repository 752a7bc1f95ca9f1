// The parallel link in its two modes: register mode drives the port's data, control and status
// registers with a software strobe handshake; device mode (VirtualLPT) writes each byte to the
// port's device file and leaves the handshake to the driver.
#pragma once

#include "core/Pacer.h"
#include "core/RunState.h"
#include "core/Transport.h"
#include "platform/ParallelDeviceFile.h"
#include "platform/PortIoService.h"

// The device name of the port: "LPT" + the port digit + ":".
QString lptDeviceName(uint8_t lptPort);

class ParallelTransport : public Transport {
public:
    ParallelTransport(Shared& shared, Pacer& pacer, PortIoService& io, ParallelDeviceFile& device)
        : shared_(shared), pacer_(pacer), io_(io), device_(device) {}

    // Sends one hex payload; sets ErrFlag when the printer is not ready in time (register
    // mode) or a device write fails. Sends even while ErrFlag is already set.
    void LPTPrint(const QString& payload);

    void openStep() override;
    void closeStep() override;
    void readinessTest() override;
    void transmit(const QString& payload) override { LPTPrint(payload); }
    void afterFailedOpen() override;
    QString linkName() const override;

private:
    bool deviceMode() const { return isSet(shared_.Setting.VirtualLPT); }
    uint16_t base() const { return static_cast<uint16_t>(shared_.Setting.LPTBase); }
    // One status read into LastStatus; true when it shows the printer ready.
    bool readStatus();
    void sendToDevice(const QByteArray& bytes);
    void sendToRegisters(const QByteArray& bytes);

    Shared& shared_;
    Pacer& pacer_;
    PortIoService& io_;
    ParallelDeviceFile& device_;
};
