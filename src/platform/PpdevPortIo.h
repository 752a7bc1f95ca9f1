// Parallel port registers on Linux through ppdev (/dev/parportN), which needs no root and
// keeps to the kernel's port sharing. A port that cannot be opened or claimed reads 0.
#pragma once

#include "platform/DeviceNames.h"
#include "platform/PortIoService.h"

class PpdevPortIo : public PortIoService {
public:
    // devices: which ppdev device serves each base; it must outlive the port access.
    explicit PpdevPortIo(const DeviceMap& devices) : devices_(devices) {}
    PpdevPortIo(const PpdevPortIo&) = delete;
    PpdevPortIo& operator=(const PpdevPortIo&) = delete;
    ~PpdevPortIo() override;

    void initialise(uint16_t base) override;
    void shutdown() override;
    uint8_t readPort(uint16_t address) override;
    void writePort(uint16_t address, uint8_t value) override;

private:
    const DeviceMap& devices_;
    int fd_ = -1;
    uint16_t base_ = 0;
};
