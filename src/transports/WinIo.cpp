/*
 * Forwards register start, stop and status reads to the given PortIoService, keeping no state.
 */
#include "transports/WinIo.h"

void Init_Port_IO(PortIoService& io, uint16_t base) {
    io.initialise(base);
}

void Shutdown_Port_IO(PortIoService& io) {
    io.shutdown();
}

int32_t Get_Status(PortIoService& io, uint16_t address) {
    const uint32_t value = io.readPort(address);
    return maskedStatus(value);
}
