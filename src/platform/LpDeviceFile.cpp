#include "platform/LpDeviceFile.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

LpDeviceFile::~LpDeviceFile() {
    close();
}

bool LpDeviceFile::open(const QString& deviceName) {
    close();
    const QString path = devices_.lptPath(deviceName);
    if (path.isEmpty())
        return false;
    // Non-blocking: the lp driver retries a busy printer for ever in a blocking write (its
    // LPABORT only gives up on the error lines), and a FIFO without a reader would block the
    // open itself. write() below bounds each byte instead.
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd_ >= 0;
}

bool LpDeviceFile::write(uint8_t byte) {
    if (!isOpen())
        return false;
    const QDeadlineTimer deadline(writeLimitMs_);
    for (;;) {
        const ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        // Sleeps until the device takes data (a FIFO) or the limit; lp has no poll and returns
        // at once, but each of its non-blocking writes already waits a moment for the printer.
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
    }
}

void LpDeviceFile::close() {
    if (!isOpen())
        return;
    ::close(fd_);
    fd_ = -1;
}
