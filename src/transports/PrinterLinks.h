// The program's printer links: the real serial port, parallel port access, parallel device file
// and TCP socket, a transport on each, wired into the link core for every Interface value.
#pragma once

#include "core/LinkCore.h"
#include "platform/LinkLock.h"
#include "platform/LpDeviceFile.h"
#include "platform/MessageService.h"
#include "platform/PpdevPortIo.h"
#include "platform/QtTcpSocketService.h"
#include "platform/TermiosSerialPort.h"
#include "transports/NetworkTransport.h"
#include "transports/ParallelTransport.h"
#include "transports/SerialTransport.h"
#include "transports/UsbTransport.h"

// The window, the console loader and the end-to-end tests build their links here, so all run
// the same wiring. The link core must outlive this.
class PrinterLinks {
public:
    // Wires a transport for each Interface value into link, the serial transport as the reply
    // operations and the lock that keeps other loaders off an open link; messages shows the
    // LAN link's errors.
    PrinterLinks(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages);
    PrinterLinks(const PrinterLinks&) = delete;
    PrinterLinks& operator=(const PrinterLinks&) = delete;

    // The transport wired for Interface value kind (1..4), or nullptr.
    Transport* transport(int kind);
    // Hands the serial line settings of the records to the serial port.
    void applyLineSettings() { serial_.applyLineSettings(); }
    // Ends the parallel port's register access.
    void shutdownPortAccess();

private:
    // The services come first so that they outlive the transports that use them.
    TermiosSerialPort serialPort_;
    PpdevPortIo portIo_;
    LpDeviceFile lptDevice_;
    QtTcpSocketService socket_;
    SerialTransport serial_;
    ParallelTransport parallel_;
    UsbTransport usb_;
    NetworkTransport lan_;
    LinkLock lock_;
};
