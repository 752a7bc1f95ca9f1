// The parallel port's device file on Linux (/dev/lpN, or the path named by VANTELLO_LPTn),
// opened so that a byte the printer never takes fails within the write limit (10 s).
#pragma once

#include "platform/ParallelDeviceFile.h"

class LpDeviceFile : public ParallelDeviceFile {
public:
    explicit LpDeviceFile(int writeLimitMs = 10000) : writeLimitMs_(writeLimitMs) {}
    LpDeviceFile(const LpDeviceFile&) = delete;
    LpDeviceFile& operator=(const LpDeviceFile&) = delete;
    ~LpDeviceFile() override;

    bool open(const QString& deviceName) override;
    bool isOpen() const override { return fd_ >= 0; }
    bool write(uint8_t byte) override;
    void close() override;

private:
    int writeLimitMs_;
    int fd_ = -1;
};
