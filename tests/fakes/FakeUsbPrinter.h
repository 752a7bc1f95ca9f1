// A scriptable USB printer port on the fake clock: records every write (one write is one
// transfer) with its time, completes each transfer after a set time or never, and reads a
// status byte that a test may change mid-run.
#pragma once

#include "FakeClock.h"
#include "platform/UsbPrinterPort.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cerrno>

class FakeUsbPrinter : public UsbPrinterPort {
public:
    explicit FakeUsbPrinter(FakeClock& clock) : clock_(clock) {}

    bool isUsbPrinter(const QString& path) const override { return usbPaths.contains(path); }
    bool open(const QString& path) override {
        opened << path;
        openError_ = path.isEmpty() ? ENOENT : openErrno;
        isOpen_ = openError_ == 0;
        return isOpen_;
    }
    int openError() const override { return openError_; }
    bool isOpen() const override { return isOpen_; }
    int status() override {
        ++statusReads;
        return isOpen_ ? statusByte : -1;
    }
    qint64 write(const QByteArray& bytes) override {
        if (!isOpen_ || failWrites)
            return -1;
        if (inFlight())
            return 0;
        const QByteArray taken = bytes.left(maxTransfer);
        transfers << taken;
        times << clock_.now();
        // A printer that stops reading never completes its transfer.
        doneAt_ = stopAfterTransfers >= 0 && transfers.size() > stopAfterTransfers
                      ? -1
                      : clock_.now() + transferSeconds;
        return taken.size();
    }
    Transfer awaitTransfer(int waitMs) override {
        if (!isOpen_ || unplugged)
            return Transfer::Failed;
        if (inFlight()) {
            const double until = clock_.now() + waitMs / 1000.0;
            clock_.sleep(
                std::max(0.0, (doneAt_ < 0 ? until : std::min(doneAt_, until)) - clock_.now()));
        }
        return inFlight() ? Transfer::InFlight : Transfer::Done;
    }
    void close() override {
        if (inFlight())
            cancelled = true;
        isOpen_ = false;
    }

    // All bytes written, transfers joined.
    QByteArray bytes() const { return transfers.join(); }

    QStringList usbPaths; // paths that are USB printer nodes
    int openErrno = 0;    // non-zero: opens fail with this errno
    bool failWrites = false;
    bool unplugged = false;
    int statusByte = 0x18;          // selected, no error, paper
    qint64 maxTransfer = 8192;      // the driver's largest transfer
    double transferSeconds = 0.001; // how long each transfer takes
    int stopAfterTransfers = -1;    // >= 0: transfers after this many never complete
    QStringList opened;
    QList<QByteArray> transfers;
    QList<double> times;
    int statusReads = 0;
    bool cancelled = false; // closed with a transfer unfinished

private:
    bool inFlight() const { return doneAt_ < 0 || clock_.now() < doneAt_; }

    FakeClock& clock_;
    bool isOpen_ = false;
    int openError_ = 0;
    double doneAt_ = 0; // when the last transfer completes; -1: never
};
