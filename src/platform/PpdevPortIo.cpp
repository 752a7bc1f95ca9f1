/*
 * Maps register addresses to ppdev ioctls on one claimed descriptor: base is data, base + 1
 * status, base + 2 control. initialise() drops the port held before and claims the new one; reads
 * and writes then go through it until shutdown().
 */
#include "platform/PpdevPortIo.h"

#include <QFile>

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

PpdevPortIo::~PpdevPortIo() {
    shutdown();
}

void PpdevPortIo::initialise(uint16_t base) {
    shutdown();
    const QString path = devices_.parportPath(base);
    if (path.isEmpty())
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    // fd_ is set only once the claim succeeds, so shutdown() never releases an unclaimed port.
    if (::ioctl(fd, PPCLAIM) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    base_ = base;
}

void PpdevPortIo::shutdown() {
    if (fd_ < 0)
        return;
    ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
    fd_ = -1;
}

uint8_t PpdevPortIo::readPort(uint16_t address) {
    unsigned char value = 0;
    // With base 0x378 only 0x379 reaches the driver; other addresses read 0.
    if (fd_ < 0 || address != base_ + 1 || ::ioctl(fd_, PPRSTATUS, &value) != 0)
        return 0;
    return value;
}

void PpdevPortIo::writePort(uint16_t address, uint8_t value) {
    if (fd_ < 0)
        return;
    unsigned char byte = value;
    // The driver keeps only the low four control bits (strobe, auto feed, init, select in).
    if (address == base_)
        ::ioctl(fd_, PPWDATA, &byte);
    else if (address == base_ + 2)
        ::ioctl(fd_, PPWCONTROL, &byte);
}
