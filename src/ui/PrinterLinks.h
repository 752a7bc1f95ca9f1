// The program's printer links: the real serial port, parallel port access, parallel device file
// and TCP socket, a transport on each, wired into the link core for every Interface value.
#pragma once

#include "core/LinkCore.h"
#include "platform/LpDeviceFile.h"
#include "platform/MessageService.h"
#include "platform/PpdevPortIo.h"
#include "platform/QtTcpSocketService.h"
#include "platform/TermiosSerialPort.h"
#include "transports/NetworkTransport.h"
#include "transports/ParallelTransport.h"
#include "transports/SerialTransport.h"
#include "transports/UsbTransport.h"
#include "ui/Main.h"

// The program and the end-to-end window tests build their links here, so both run the same
// wiring. The link core must outlive this, and this the window that uses its services.
class PrinterLinks {
public:
    // Wires a transport for each Interface value into link, and the serial transport as the
    // reply operations; messages shows the LAN link's errors.
    PrinterLinks(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages);
    PrinterLinks(const PrinterLinks&) = delete;
    PrinterLinks& operator=(const PrinterLinks&) = delete;

    // The window's services from these links: the serial line settings and ending the parallel
    // port access, with fileDialog as the file-open dialog.
    MainServices windowServices(FileDialog& fileDialog);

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
};
