// The serial port on Linux: the tty device of COMn (from the device map) driven through termios
// and the kernel's own counters (TIOCMGET for DSR, TIOCOUTQ and FIONREAD for the queues); sysfs
// tells whether it is a USB adapter (see TtyDevice).
#pragma once

#include "platform/DeviceNames.h"
#include "platform/SerialPortService.h"

#include <optional>

struct LineSettings {
    int baud = 0;
    char parity = 'N'; // N, O or E
    int dataBits = 8;  // 5..8
    int stopBits = 1;  // 1 or 2
};

// Reads "19200,N,8,1"-style text; nothing when any field is out of range.
std::optional<LineSettings> parseLineSettings(const QString& text);

class TermiosSerialPort : public SerialPortService {
public:
    // devices: where COMn lives; it must outlive the port.
    explicit TermiosSerialPort(const DeviceMap& devices) : devices_(devices) {}
    TermiosSerialPort(const TermiosSerialPort&) = delete;
    TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;
    ~TermiosSerialPort() override;

    void selectPort(int number) override { port_ = number; }
    void setLineSettings(const QString& text) override { settings_ = text; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    bool isUsbAdapter() const override { return isOpen() && usbAdapter_; }
    bool dsr() override;
    int bytesWaitingToSend() override;
    int bytesReceived() override;
    bool write(const QByteArray& bytes) override;
    QByteArray read() override;
    void discardReceived() override;
    void discardToSend() override;

private:
    const DeviceMap& devices_;
    int port_ = 1;
    QString settings_ = QStringLiteral("19200,N,8,1");
    int fd_ = -1;
    bool usbAdapter_ = false;
};
