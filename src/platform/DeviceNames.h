// Where the ports the program names live on Linux: COM1..COM4, the device files LPT1:..LPT3:
// and the ppdev device of a parallel base address, each overridable by a VANTELLO_* variable;
// and the map of them that the port objects open by: a value built once from the environment
// (the window) or per target (the console loader), never changed while a link uses it.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

// VANTELLO_COMn, else /dev/ttyS0../dev/ttyS3; "" for a number outside 1..4.
QString serialDevicePath(int comPort);

// "LPTn:" -> VANTELLO_LPTn, else the lp device of the parport at LPTn's base (LPT1 378h, LPT2
// 278h, LPT3 3BCh): /dev/lpK for the parportK whose <procDir>/parportK/base-addr starts with
// it, else /dev/lp0../dev/lp2 by port number; "" for any other name.
QString parallelDevicePath(const QString& deviceName,
                           const QString& procDir = QStringLiteral("/proc/sys/dev/parport"));

// The ppdev device for base 378h, 278h or 3BCh (ports 1, 2, 3): VANTELLO_PARPORTn, else the
// /dev/parportK whose <procDir>/parportK/base-addr starts with the base, else
// /dev/parport0..2 by port number; "" for any other base.
QString parportDevicePath(uint16_t base,
                          const QString& procDir = QStringLiteral("/proc/sys/dev/parport"));

class DeviceMap {
public:
    // COM1..COM4, LPT1:..LPT3: and the ppdev devices of the three bases as the functions above
    // find them now.
    static DeviceMap
    fromEnvironment(const QString& procDir = QStringLiteral("/proc/sys/dev/parport"));

    // The device of COMn; "" for a number outside 1..4.
    QString serialPath(int comPort) const;
    // The device file of "LPTn:"; "" for any other name.
    QString lptPath(const QString& deviceName) const;
    // The ppdev device of base 378h, 278h or 3BCh; "" for any other base.
    QString parportPath(uint16_t base) const;

    // Names the device of one port (COM 1..4, LPT and parport 1..3); other numbers are ignored.
    void setSerial(int comPort, const QString& path);
    void setLpt(int lptPort, const QString& path);
    void setParport(int lptPort, const QString& path);

private:
    std::array<QString, 4> serial_;
    std::array<QString, 3> lpt_;
    std::array<QString, 3> parport_;
};
