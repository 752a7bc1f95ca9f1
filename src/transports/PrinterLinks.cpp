#include "transports/PrinterLinks.h"

#include "transports/WinIo.h"

PrinterLinks::PrinterLinks(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages)
    : serial_(shared, pacer, serialPort_), parallel_(shared, pacer, portIo_, lptDevice_),
      usb_(pacer), lan_(shared, pacer, socket_, messages) {
    link.setTransport(InterfaceSerial, &serial_);
    link.setTransport(InterfaceParallel, &parallel_);
    link.setTransport(InterfaceUsb, &usb_);
    link.setTransport(InterfaceLan, &lan_);
    link.setReplyOperations(&serial_);
    link.setLinkLock(&lock_);
}

Transport* PrinterLinks::transport(int kind) {
    switch (kind) {
    case InterfaceSerial:
        return &serial_;
    case InterfaceParallel:
        return &parallel_;
    case InterfaceUsb:
        return &usb_;
    case InterfaceLan:
        return &lan_;
    default:
        return nullptr;
    }
}

void PrinterLinks::shutdownPortAccess() {
    Shutdown_Port_IO(portIo_);
}
