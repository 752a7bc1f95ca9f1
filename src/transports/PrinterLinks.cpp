/*
 * Gives every Interface value a transport over its device service and hands the link core pointers
 * to them, all members of this object.
 */
#include "transports/PrinterLinks.h"

#include "transports/WinIo.h"

// Both node lambdas ask the device map at each call, so a changed LPTPort counts from the next
// open; the second holds shared by reference.
PrinterLinks::PrinterLinks(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages,
                           const DeviceMap& devices, UsbLink usb)
    : devices_(devices), serialPort_(devices_), portIo_(devices_), lptDevice_(devices_),
      serial_(shared, pacer, serialPort_, &devices_),
      usbPrinterLink_(shared, pacer, usbPrinter_, [this] { return devices_.usbPrinterPath(); }),
      lptUsbPrinterLink_(
          shared, pacer, lptUsbPrinter_,
          [this, &shared] { return devices_.lptPath(lptDeviceName(shared.Setting.LPTPort)); }),
      parallel_(shared, pacer, portIo_, lptDevice_, &devices_, &lptUsbPrinterLink_), usb_(pacer),
      lan_(shared, pacer, socket_, messages) {
    link.setTransport(InterfaceSerial, &serial_);
    link.setTransport(InterfaceParallel, &parallel_);
    // The cast gives both branches one pointer type, which the conditional needs.
    link.setTransport(InterfaceUsb,
                      usb == UsbLink::Printer ? static_cast<Transport*>(&usbPrinterLink_) : &usb_);
    link.setTransport(InterfaceLan, &lan_);
    link.setReplyOperations(&serial_);
    link.setLinkLock(&lock_);
}

void PrinterLinks::shutdownPortAccess() {
    Shutdown_Port_IO(portIo_);
}
