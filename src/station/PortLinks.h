// The links a job dialog offers to add: a port that the machine's port listing found, as the
// job names it and as a person reads it, and a LAN address as a person types it.
#pragma once

#include "platform/PortList.h"
#include "station/StationJob.h"

// The line a serial link starts with: the window's own default line.
inline constexpr char DefaultSerialLine[] = "19200,N,8,1";

// The link that loads the port: a serial port by its first /dev/serial/by-id name (which stays
// the same when the adapter is plugged in again under another ttyUSB number), a parallel port
// by its device file or its ppdev node, a USB printer by the name the console's --usb takes.
StationLink linkOfPort(const PortEntry& port);

// One line that tells the port from the others: its kind and device, the by-id names of a
// serial port, the device ID, serial number and USB port path of a USB printer.
QString portDescription(const PortEntry& port);

struct LanLinkRead {
    StationLink link; // its device "HOST:PORT", the port 9100 where none was typed
    QString error;    // why the text is no printer address; "" when it is
};

// "10.0.0.21" or "10.0.0.21:9101", read by the console loader's own rule.
LanLinkRead lanLinkOf(const QString& text);
