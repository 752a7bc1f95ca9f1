// A USB printer-class printer as the kernel's usblp driver shows it (/dev/usb/lpN): each write
// is one USB transfer and the driver keeps one transfer in flight. The USB printer link drives
// it through this interface, so tests hand it a fake.
#pragma once

#include <QByteArray>
#include <QString>

class UsbPrinterPort {
public:
    enum class Transfer { InFlight, Done, Failed };

    virtual ~UsbPrinterPort() = default;
    // True when path names a usblp device node.
    virtual bool isUsbPrinter(const QString& path) const = 0;
    virtual bool open(const QString& path) = 0;
    // The errno of the last open that failed ("not in the lp group" and "no such printer" ask
    // for different remedies); 0 after one that succeeded.
    virtual int openError() const = 0;
    virtual bool isOpen() const = 0;
    // The printer's status byte as LPGETSTATUS reads it; -1 when it cannot be read.
    virtual int status() = 0;
    // Starts one transfer of up to all of bytes without waiting for it: the bytes it took, 0
    // while the previous transfer is still in flight, -1 when the device refuses the write.
    virtual qint64 write(const QByteArray& bytes) = 0;
    // Waits up to waitMs for the last transfer to complete: where it then stands (still in
    // flight, completed, or the device is gone). 0 looks without waiting.
    virtual Transfer awaitTransfer(int waitMs) = 0;
    // Harmless when not open. An unfinished transfer is cancelled by the driver.
    virtual void close() = 0;
};
