// The status byte of a USB printer (the same bits as a parallel port's status register, as
// usblp's LPGETSTATUS gives them) and the device numbers of usblp's nodes.
#pragma once

#include <QString>

// True for a status that shows paper, the printer selected (on line) and no error.
bool usbPrinterReady(int status);

// What keeps the printer from being ready, in words ("paper out", "off line, error");
// "status unreadable" for -1 and "" for a ready printer.
QString usbPrinterStateText(int status);

// Why a USB printer's node could not be opened, from the open's errno: "not in the lp group"
// (EACCES, EPERM), "no such printer" (ENOENT, ENODEV, ENXIO), else the system's words.
QString usbOpenFailureText(int errorNumber);

// True for a character device usblp made: major 180, minors 0..15.
bool isUsbPrinterNode(unsigned major, unsigned minor);
