// Where the ports the program names live on Linux: COM1..COM4, the device files LPT1:..LPT3:
// and the ppdev device of a parallel base address, each overridable by a VANTELLO_* variable;
// and the map of them that the port objects open by: a value built once from the environment
// (the window) or per target (the console loader), never changed while a link uses it.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

class DeviceMap {
public:
    // The one place that reads the environment. COMn: VANTELLO_COMn, else /dev/ttyS0../dev/ttyS3.
    // LPTn: (LPT1 378h, LPT2 278h, LPT3 3BCh): VANTELLO_LPTn, else /dev/lpK for the parportK whose
    // <procDir>/parportK/base-addr starts with its base, else /dev/lp0../dev/lp2 by port number
    // unless the kernel lists that parport at another base: then "" (no such port). The ppdev
    // device of a base: VANTELLO_PARPORTn, else /dev/parportK by the same rule. An empty
    // variable counts as unset.
    static DeviceMap
    fromEnvironment(const QString& procDir = QStringLiteral("/proc/sys/dev/parport"));

    // The device of COMn; "" for a number outside 1..4.
    QString serialPath(int comPort) const;
    // The device file of "LPTn:"; "" for any other name.
    QString lptPath(const QString& deviceName) const;
    // The ppdev device of base 378h, 278h or 3BCh; "" for any other base.
    QString parportPath(uint16_t base) const;
    // The usblp node of the USB link; "" until a front end names one.
    QString usbPrinterPath() const { return usbPrinter_; }

    // Names the device of one port (COM 1..4, LPT and parport 1..3); other numbers are ignored.
    void setSerial(int comPort, const QString& path);
    void setLpt(int lptPort, const QString& path);
    void setParport(int lptPort, const QString& path);
    void setUsbPrinter(const QString& path) { usbPrinter_ = path; }

private:
    std::array<QString, 4> serial_;
    std::array<QString, 3> lpt_;
    std::array<QString, 3> parport_;
    QString usbPrinter_;
};
