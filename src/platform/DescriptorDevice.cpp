/*
 * Hands each write to output_ as text that may not be dropped and waits until it is written.
 */
#include "platform/DescriptorDevice.h"

DescriptorDevice::DescriptorDevice(DescriptorOutput& output) : output_(output) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 DescriptorDevice::writeData(const char* data, qint64 size) {
    if (output_.write(QByteArray(data, size), TextKind::Kept) && output_.waitWritten())
        return size;
    const QString failure = output_.failure();
    // No failure text means the patience ran out: 5000 ms is reported as 5 s.
    setErrorString(failure.isEmpty() ? QStringLiteral("its reader took nothing for %1 s")
                                           .arg(output_.patience().count() / 1000.0)
                                     : failure);
    return -1;
}
