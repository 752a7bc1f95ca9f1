// The program's printer links: the real serial port, parallel port access, parallel device file
// (a USB printer among them), USB printer and TCP socket, a transport on each, wired into the
// link core for every Interface value.
#pragma once

#include "core/LinkCore.h"
#include "core/MessageService.h"
#include "platform/LinkLock.h"
#include "platform/LpDeviceFile.h"
#include "platform/PpdevPortIo.h"
#include "platform/QtTcpSocketService.h"
#include "platform/TermiosSerialPort.h"
#include "platform/UsblpPort.h"
#include "transports/NetworkTransport.h"
#include "transports/ParallelTransport.h"
#include "transports/SerialTransport.h"
#include "transports/UsbPrinterTransport.h"
#include "transports/UsbTransport.h"

// What answers to the USB interface: the window's placeholder, which sends nothing, or the USB
// printer link on the node the device map names (the console's --usb).
enum class UsbLink { Placeholder, Printer };

// The window, the console loader and the end-to-end tests build their links here, so all run
// the same wiring. The link core must outlive this.
class PrinterLinks {
public:
    // Wires a transport for each Interface value into link, the serial transport as the reply
    // operations and the lock that keeps other loaders off an open link; messages shows the
    // LAN link's errors; the ports open the devices that `devices` names.
    PrinterLinks(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages,
                 const DeviceMap& devices, UsbLink usb = UsbLink::Placeholder);
    PrinterLinks(const PrinterLinks&) = delete;
    PrinterLinks& operator=(const PrinterLinks&) = delete;

    // Hands the serial line settings of the records to the serial port.
    void applyLineSettings() { serial_.applyLineSettings(); }
    // Overrides how the serial port is written (see SerialWrite).
    void setSerialWrite(SerialWrite way) { serial_.setSerialWrite(way); }
    // Ends the parallel port's register access.
    void shutdownPortAccess();

private:
    // The device map and the services come first so that they outlive what uses them.
    const DeviceMap devices_;
    TermiosSerialPort serialPort_;
    PpdevPortIo portIo_;
    LpDeviceFile lptDevice_;
    QtTcpSocketService socket_;
    UsblpPort usbPrinter_;
    UsblpPort lptUsbPrinter_;
    SerialTransport serial_;
    UsbPrinterTransport usbPrinterLink_;
    UsbPrinterTransport lptUsbPrinterLink_; // the parallel device file when it is a USB printer
    ParallelTransport parallel_;
    UsbTransport usb_;
    NetworkTransport lan_;
    LinkLock lock_;
};
