// The simulated printer behind the fake serial port and the fake port I/O, for in-process
// tests: every byte the link hands over reaches the printer model, DSR and the status byte
// follow its readiness, and its answers wait in the serial port's receive buffer.
#pragma once

#include "FakePortIo.h"
#include "FakeSerialPort.h"
#include "sim/PrinterModel.h"

class SimulatedPrinter {
public:
    explicit SimulatedPrinter(PrinterModel& model) : model_(model) {}

    // A byte the busy printer does not take stays in the transmit queue for good, as on a line
    // whose printer has stopped reading.
    void attach(FakeSerialPort& port) {
        port.dsrAsserted = model_.ready();
        port.onWrite = [this, &port](const QByteArray& bytes) {
            const qsizetype taken = qMin<qint64>(bytes.size(), model_.room());
            model_.feed(QByteArrayView(bytes).first(taken));
            port.received += model_.takeReply();
            port.dsrAsserted = model_.ready();
            if (taken < bytes.size())
                port.drainMs = -1;
        };
    }

    // The printer latches the data lines at each strobe; a busy printer ignores the strobe.
    void attach(FakePortIo& io) {
        io.status = model_.parallelStatus();
        io.onStrobe = [this](uint8_t data) {
            if (model_.ready())
                model_.feed(QByteArrayView(reinterpret_cast<const char*>(&data), 1));
            return model_.parallelStatus();
        };
    }

private:
    PrinterModel& model_;
};
