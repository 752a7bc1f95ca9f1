// The operating system's device for a parallel port ("LPT1:".."LPT3:"), written one raw byte at
// a time; the port driver does the handshake. Used by the parallel transport in device mode.
#pragma once

#include <QString>

#include <cstdint>

class ParallelDeviceFile {
public:
    virtual ~ParallelDeviceFile() = default;
    // Opens the named device for raw writes; false when it cannot be opened.
    virtual bool open(const QString& deviceName) = 0;
    virtual bool isOpen() const = 0;
    // False when the byte could not be written, at the latest after the device's write limit.
    virtual bool write(uint8_t byte) = 0;
    // Harmless when not open.
    virtual void close() = 0;
};
