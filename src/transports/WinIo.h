// The port-access module of the parallel link: start and end register access, and read the
// printer status masked to its five lines. Start-up also calls Shutdown_Port_IO at its end.
#pragma once

#include "platform/PortIoService.h"

#include <cstdint>

// The status register keeps the printer lines in bits 3..7; bits 0..2 carry nothing.
constexpr int32_t maskedStatus(uint32_t raw) {
    return static_cast<int32_t>(raw & 0xF8);
}

// Makes the registers of the port at `base` reachable. A failure shows later as status 0.
void Init_Port_IO(PortIoService& io, uint16_t base);

// Ends register access; harmless when it was never started or is already ended.
void Shutdown_Port_IO(PortIoService& io);

// The masked status read at `address` (LPTBase + 1); 0 when the port cannot be read.
int32_t Get_Status(PortIoService& io, uint16_t address);
