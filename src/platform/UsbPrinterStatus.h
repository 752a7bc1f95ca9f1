// The status byte of a USB printer (the same bits as a parallel port's status register, as
// usblp's LPGETSTATUS gives them) and the device numbers of usblp's nodes.
#pragma once

#include <QString>

// True for a status that shows paper, the printer selected (on line) and no error.
bool usbPrinterReady(int status);

// What keeps the printer from being ready, in words ("paper out", "off line, error");
// "status unreadable" for -1 and "" for a ready printer.
QString usbPrinterStateText(int status);

// True for a character device usblp made: major 180, minors 0..15.
bool isUsbPrinterNode(unsigned major, unsigned minor);
