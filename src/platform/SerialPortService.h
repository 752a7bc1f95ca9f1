// The serial port the printer hangs on: port choice, line settings, DSR, buffer counts and raw
// byte I/O. The serial transport drives it; tests and the printer simulator hand it a fake.
#pragma once

#include <QByteArray>
#include <QString>

class SerialPortService {
public:
    virtual ~SerialPortService() = default;
    // Chooses COM1..COM4 for the next open.
    virtual void selectPort(int number) = 0;
    // Line settings text such as "19200,N,8,1" (baud, parity N/O/E, data bits, stop bits); it
    // governs the line from the next open.
    virtual void setLineSettings(const QString& text) = 0;
    // False when the port is absent, in use or cannot be configured.
    virtual bool open() = 0;
    // Silent; nothing happens on a closed port.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // True while the printer asserts DSR; false on a closed port or a line without modem status.
    virtual bool dsr() = 0;
    // Bytes written but not yet sent on the line; -1 when the port cannot tell (it is gone).
    virtual int bytesWaitingToSend() = 0;
    // Received bytes waiting to be read; 0 when none or when the port cannot tell.
    virtual int bytesReceived() = 0;
    // True when the open port is a USB-serial adapter or CDC-ACM device: its count of bytes
    // waiting to be sent includes USB transfers in flight, one per write.
    virtual bool isUsbAdapter() const = 0;
    // Hands the bytes to the port; false when the port refuses them.
    virtual bool write(const QByteArray& bytes) = 0;
    // Takes the waiting received bytes, oldest first.
    virtual QByteArray read() = 0;
    virtual void discardReceived() = 0;
    virtual void discardToSend() = 0;
};
