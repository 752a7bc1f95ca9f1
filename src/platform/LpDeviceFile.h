// The parallel port's device file on Linux (LPTn: as the device map names it), opened so that
// a byte the printer never takes fails within the write limit (10 s).
#pragma once

#include "platform/DeviceNames.h"
#include "platform/ParallelDeviceFile.h"

class LpDeviceFile : public ParallelDeviceFile {
public:
    // devices: where LPTn: lives; it must outlive the device file.
    explicit LpDeviceFile(const DeviceMap& devices, int writeLimitMs = 10000)
        : devices_(devices), writeLimitMs_(writeLimitMs) {}
    LpDeviceFile(const LpDeviceFile&) = delete;
    LpDeviceFile& operator=(const LpDeviceFile&) = delete;
    ~LpDeviceFile() override;

    bool open(const QString& deviceName) override;
    bool isOpen() const override { return fd_ >= 0; }
    bool write(uint8_t byte) override;
    void close() override;

private:
    const DeviceMap& devices_;
    int writeLimitMs_;
    int fd_ = -1;
};
