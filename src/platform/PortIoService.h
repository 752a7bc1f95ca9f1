// Byte-wide access to the parallel port's registers by I/O address (data at the base, status
// at base + 1, control at base + 2). The parallel transport's WinIo module drives it.
#pragma once

#include <cstdint>

class PortIoService {
public:
    virtual ~PortIoService() = default;
    // Makes the registers of the port at this base address reachable. A failure is not
    // reported here: it shows later as status 0.
    virtual void initialise(uint16_t base) = 0;
    // Releases the port; harmless when it was never initialised or is already shut down.
    virtual void shutdown() = 0;
    // The byte read from the register at this address; 0 when it cannot be read.
    virtual uint8_t readPort(uint16_t address) = 0;
    // Writes the byte to the register at this address; a failure is ignored.
    virtual void writePort(uint16_t address, uint8_t value) = 0;
};
