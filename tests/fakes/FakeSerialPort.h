// A scriptable serial port on the fake clock: the test (or the printer simulator) sets DSR and
// how long a written byte stays in the transmit queue, queues received bytes, and can make
// opens and writes fail. Every write is recorded with its time; onWrite lets a printer react.
#pragma once

#include "FakeClock.h"
#include "platform/SerialPortService.h"

#include <QList>
#include <QStringList>

#include <functional>

struct TimedByte {
    uint8_t byte;
    double at; // fake clock seconds
};

class FakeSerialPort : public SerialPortService {
public:
    explicit FakeSerialPort(FakeClock& clock) : clock_(clock) {}

    void selectPort(int number) override {
        port = number;
        log << QStringLiteral("select %1").arg(number);
    }
    void setLineSettings(const QString& text) override { lineSettings = text; }
    bool open() override {
        log << "open";
        if (failOpens > 0) {
            --failOpens;
            return false;
        }
        if (opened)
            return false;
        opened = true;
        return true;
    }
    void close() override {
        if (opened)
            log << "close";
        opened = false;
    }
    bool isOpen() const override { return opened; }
    bool isUsbAdapter() const override { return opened && usbAdapter; }
    bool dsr() override {
        ++dsrReads;
        return opened && dsrAsserted;
    }
    int bytesWaitingToSend() override {
        queueReadsAt << clock_.now();
        if (!opened || gone)
            return -1;
        if (queued > 0 && drainMs >= 0 && clock_.now() >= queuedAt + drainMs / 1000.0)
            queued = 0;
        return queued;
    }
    int bytesReceived() override { return opened ? static_cast<int>(received.size()) : 0; }
    bool write(const QByteArray& bytes) override {
        if (failWrites > 0) {
            --failWrites;
            return false;
        }
        if (!opened || gone)
            return false;
        ++writeCalls;
        for (const char b : bytes)
            writes.append({static_cast<uint8_t>(b), clock_.now()});
        queued += static_cast<int>(bytes.size());
        queuedAt = clock_.now();
        clock_.advance(writeMs / 1000);
        if (onWrite)
            onWrite(bytes);
        return true;
    }
    QByteArray read() override {
        QByteArray out = received;
        received.clear();
        return out;
    }
    void discardReceived() override {
        log << "discard received";
        received.clear();
    }
    void discardToSend() override {
        log << "discard to send";
        queued = 0;
    }

    // Every byte written, in order.
    QByteArray wire() const {
        QByteArray all;
        for (const auto& w : writes)
            all.append(static_cast<char>(w.byte));
        return all;
    }

    bool dsrAsserted = true;
    double drainMs = 0; // written bytes leave the queue this long after the write; -1: never
    double writeMs = 0; // how long a write call takes; the line starts on the bytes as it begins
    int failOpens = 0;  // the next N opens fail (port absent or in use)
    int failWrites = 0; // the next N writes fail
    bool gone = false;  // the port vanished: writes fail, the queue count fails
    bool usbAdapter = false;
    QByteArray received; // bytes the printer sent, waiting to be read
    std::function<void(const QByteArray&)> onWrite;

    int port = 0;
    QString lineSettings;
    QStringList log; // select, open, discards, close in order
    QList<TimedByte> writes;
    int writeCalls = 0;
    int dsrReads = 0;
    QList<double> queueReadsAt; // when the transmit queue was read

private:
    FakeClock& clock_;
    bool opened = false;
    int queued = 0;
    double queuedAt = 0;
};
