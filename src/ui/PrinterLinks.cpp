/*
 * Builds the four transports on the services they share and registers them with the link core by
 * address, so this object must stay in place while the core uses them.
 */
#include "ui/PrinterLinks.h"

#include "transports/WinIo.h"

PrinterLinks::PrinterLinks(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages)
    : serial_(shared, pacer, serialPort_), parallel_(shared, pacer, portIo_, lptDevice_),
      usb_(pacer), lan_(shared, pacer, socket_, messages) {
    link.setTransport(InterfaceSerial, &serial_);
    link.setTransport(InterfaceParallel, &parallel_);
    link.setTransport(InterfaceUsb, &usb_);
    link.setTransport(InterfaceLan, &lan_);
    link.setReplyOperations(&serial_);
}

// Both callbacks capture this, so they are valid only during its lifetime.
MainServices PrinterLinks::windowServices(FileDialog& fileDialog) {
    return {.fileDialog = fileDialog,
            .applyLineSettings = [this](const InterfaceSetting&) { serial_.applyLineSettings(); },
            .shutdownPortAccess = [this] { Shutdown_Port_IO(portIo_); }};
}
