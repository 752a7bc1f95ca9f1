// Standard output as a device for a QTextStream: each write goes through a DescriptorOutput
// and returns once the descriptor took it. A descriptor that fails, or takes nothing for the
// output's patience (a terminal never read), fails the write instead of holding the program.
#pragma once

#include "platform/DescriptorOutput.h"

#include <QIODevice>

class DescriptorDevice : public QIODevice {
public:
    explicit DescriptorDevice(DescriptorOutput& output);

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    DescriptorOutput& output_;
};
