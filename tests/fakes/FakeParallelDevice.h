// A scriptable parallel device file: records the names opened and every byte written with its
// time, and can refuse opens or start failing writes after a number of bytes.
#pragma once

#include "FakeClock.h"
#include "platform/ParallelDeviceFile.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

class FakeParallelDevice : public ParallelDeviceFile {
public:
    explicit FakeParallelDevice(FakeClock& clock) : clock_(clock) {}

    bool open(const QString& deviceName) override {
        opened << deviceName;
        if (failOpens > 0) {
            --failOpens;
            return false;
        }
        isOpen_ = true;
        return true;
    }
    bool isOpen() const override { return isOpen_; }
    bool write(uint8_t byte) override {
        if (!isOpen_ || (failWritesAfter >= 0 && bytes.size() >= failWritesAfter))
            return false;
        bytes.append(static_cast<char>(byte));
        times.append(clock_.now());
        return true;
    }
    void close() override {
        if (isOpen_)
            ++closes;
        isOpen_ = false;
    }

    int failOpens = 0;        // the next N opens fail
    int failWritesAfter = -1; // >= 0: writes fail once this many bytes were taken
    QStringList opened;       // device names asked for, in order
    QByteArray bytes;
    QList<double> times;
    int closes = 0;

private:
    FakeClock& clock_;
    bool isOpen_ = false;
};
