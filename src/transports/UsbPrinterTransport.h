// The USB printer-class link: a usblp node, written one payload per transfer (a byte at a time
// would cost a bus frame per byte), its status read before the first payload and before each
// line, and a load that ends only once the printer has taken the last transfer. It is the USB
// link of the console, and drives a parallel device file that turns out to be a USB printer.
#pragma once

#include "core/Pacer.h"
#include "core/RunState.h"
#include "core/Transport.h"
#include "platform/UsbPrinterPort.h"

#include <functional>

class UsbPrinterTransport : public Transport {
public:
    // node gives the printer's usblp node as the records name it at the time of asking.
    UsbPrinterTransport(Shared& shared, Pacer& pacer, UsbPrinterPort& port,
                        std::function<QString()> node)
        : shared_(shared), pacer_(pacer), port_(port), node_(std::move(node)) {}

    // True when the node is a usblp node, which this link can then drive.
    bool drivesNode() const { return port_.isUsbPrinter(node_()); }

    // Fails the open when the node cannot be opened (printerState says why, from errno) or the
    // printer is not ready: ErrCode is then its status byte.
    void openStep() override;
    void closeStep() override { port_.close(); }
    void readinessTest() override;
    // Waits for the printer to be ready (1 s, as the parallel port), then hands the payload
    // over in one transfer once the previous one has completed.
    void transmit(const QByteArray& bytes) override;
    // Waits for the last transfer to complete: the driver cancels it when the device closes.
    void drainStep() override;
    void afterFailedOpen() override { port_.close(); }
    QString linkName() const override { return node_(); }
    // Bytes of the transfers the printer completed.
    qint64 confirmedBytes() override;
    QString printerState() const override { return state_; }

private:
    // One status read into LastStatus; true when it shows the printer ready.
    bool readStatus();
    // Waits until the transfer in flight has completed, at most until the printer has taken
    // nothing for the no-progress limit; false when it did not or a stop came.
    bool awaitTransfer();
    bool send(const QByteArray& bytes);
    // Counts the transfer in flight as taken.
    void confirmInFlight();

    Shared& shared_;
    Pacer& pacer_;
    UsbPrinterPort& port_;
    std::function<QString()> node_;
    qint64 confirmed_ = 0;
    qint64 inFlight_ = 0;     // bytes of the transfer not yet completed
    double lastProgress_ = 0; // when the printer last took bytes (clock seconds)
    QString state_;           // why the printer was not ready, in words
};
