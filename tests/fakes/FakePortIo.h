// Scriptable parallel port registers on the fake clock. The test (or the printer simulator)
// sets the raw status byte, and onStrobe decides it anew after each strobe pulse (control bit 0
// set, then cleared) from the data byte latched. Every register write is recorded with its
// time; a port that is unavailable or not initialised reads 0, as ppdev does.
#pragma once

#include "FakeClock.h"
#include "platform/PortIoService.h"

#include <QByteArray>
#include <QList>

#include <functional>

struct RegisterWrite {
    uint16_t address;
    uint8_t value;
    double at; // fake clock seconds
};

class FakePortIo : public PortIoService {
public:
    explicit FakePortIo(FakeClock& clock) : clock_(clock) {}

    void initialise(uint16_t base) override {
        ++initialisations;
        initialisedAt = clock_.now();
        base_ = base;
        initialised = available;
    }
    void shutdown() override {
        ++shutdowns;
        initialised = false;
    }
    uint8_t readPort(uint16_t address) override {
        readAddresses.append(address);
        return initialised && address == base_ + 1 ? status : 0;
    }
    void writePort(uint16_t address, uint8_t value) override {
        writes.append({address, value, clock_.now()});
        if (!initialised)
            return;
        if (address == base_) {
            data_ = value;
        } else if (address == base_ + 2) {
            const bool wasOn = strobeOn_;
            strobeOn_ = value & 1;
            if (wasOn && !strobeOn_) {
                strobed.append(static_cast<char>(data_));
                if (onStrobe)
                    status = onStrobe(data_);
            }
        }
    }

    uint8_t status = 0xD8; // raw status register (bits 0..2 are noise the reader masks off)
    bool available = true; // false: initialise fails, every read gives 0
    std::function<uint8_t(uint8_t data)> onStrobe;

    bool initialised = false;
    int initialisations = 0;
    int shutdowns = 0;
    double initialisedAt = 0;
    QList<RegisterWrite> writes;
    QList<uint16_t> readAddresses;
    QByteArray strobed; // data bytes latched by a complete strobe pulse, in order

private:
    FakeClock& clock_;
    uint16_t base_ = 0;
    uint8_t data_ = 0;
    bool strobeOn_ = false;
};
