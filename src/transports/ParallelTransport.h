// The parallel link in its two modes: register mode drives the port's data, control and status
// registers with a software strobe handshake; device mode (VirtualLPT) writes each byte to the
// port's device file and leaves the handshake to the driver; a device file that is a USB
// printer is handed to a USB printer link on that file, which writes it a payload per transfer.
#pragma once

#include "core/Pacer.h"
#include "core/RunState.h"
#include "core/Transport.h"
#include "platform/DeviceNames.h"
#include "platform/ParallelDeviceFile.h"
#include "platform/PortIoService.h"
#include "transports/UsbPrinterTransport.h"

// The device name of the port: "LPT" + the port digit + ":".
QString lptDeviceName(uint8_t lptPort);

class ParallelTransport : public Transport {
public:
    // devices names the port's device for the link lock; without it the link has no name.
    // usb, a USB printer link on the port's device file, drives that file when it turns out to
    // be a USB printer; without it every device file is written byte by byte.
    ParallelTransport(Shared& shared, Pacer& pacer, PortIoService& io, ParallelDeviceFile& device,
                      const DeviceMap* devices = nullptr, UsbPrinterTransport* usb = nullptr)
        : shared_(shared), pacer_(pacer), io_(io), device_(device), devices_(devices), usb_(usb) {}

    // Sends one payload's bytes; sets ErrFlag when the printer is not ready in time (register
    // mode) or a device write fails. Sends even while ErrFlag is already set.
    void LPTPrint(const QByteArray& bytes);

    void openStep() override;
    void closeStep() override;
    void readinessTest() override;
    void transmit(const QByteArray& bytes) override;
    void afterFailedOpen() override;
    QString linkName() const override;
    // Each byte is handed over before LPTPrint goes on: nothing is left to wait for, but on a
    // USB printer the last transfer.
    void drainStep() override;
    // Bytes the driver took (device mode) or the printer acknowledged by turning ready again
    // after the strobe (register mode); on a USB printer, its completed transfers.
    qint64 confirmedBytes() override { return usbOpen_ ? usb_->confirmedBytes() : confirmed_; }
    QString printerState() const override { return usbOpen_ ? usb_->printerState() : QString(); }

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
    const DeviceMap* devices_;
    UsbPrinterTransport* usb_;
    bool usbOpen_ = false; // the last open found a USB printer and handed it to usb_
    qint64 confirmed_ = 0;
};
