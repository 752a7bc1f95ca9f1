// The USB printer port on Linux: a usblp node opened non-blocking, its status from
// LPGETSTATUS and the completion of its last transfer from poll (POLLOUT).
#pragma once

#include "platform/UsbPrinterPort.h"

class UsblpPort : public UsbPrinterPort {
public:
    UsblpPort() = default;
    UsblpPort(const UsblpPort&) = delete;
    UsblpPort& operator=(const UsblpPort&) = delete;
    ~UsblpPort() override;

    bool isUsbPrinter(const QString& path) const override;
    bool open(const QString& path) override;
    int openError() const override { return openError_; }
    bool isOpen() const override { return fd_ >= 0; }
    int status() override;
    qint64 write(const QByteArray& bytes) override;
    Transfer awaitTransfer(int waitMs) override;
    void close() override;

private:
    int fd_ = -1;
    int openError_ = 0;
};
