// Where the ports the program names live on Linux: COM1..COM4, the device files LPT1:..LPT3:
// and the ppdev device of a parallel base address, each overridable by a VANTELLO_* variable.
#pragma once

#include <QString>

#include <cstdint>

// VANTELLO_COMn, else /dev/ttyS0../dev/ttyS3; "" for a number outside 1..4.
QString serialDevicePath(int comPort);

// "LPTn:" -> VANTELLO_LPTn, else /dev/lp0../dev/lp2; "" for any other name.
QString parallelDevicePath(const QString& deviceName);

// The ppdev device for base 378h, 278h or 3BCh (ports 1, 2, 3): VANTELLO_PARPORTn, else the
// /dev/parportK whose <procDir>/parportK/base-addr starts with the base, else
// /dev/parport0..2 by port number; "" for any other base.
QString parportDevicePath(uint16_t base,
                          const QString& procDir = QStringLiteral("/proc/sys/dev/parport"));
