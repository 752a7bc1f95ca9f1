#include "platform/UsblpPort.h"

#include "platform/UsbPrinterStatus.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

UsblpPort::~UsblpPort() {
    close();
}

bool UsblpPort::isUsbPrinter(const QString& path) const {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode) &&
           isUsbPrinterNode(major(st.st_rdev), minor(st.st_rdev));
}

bool UsblpPort::open(const QString& path) {
    close();
    // Non-blocking: a blocking write waits for its transfer without a limit; the link bounds
    // every wait itself and learns of completion from poll.
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    openError_ = fd_ >= 0 ? 0 : errno;
    return fd_ >= 0;
}

int UsblpPort::status() {
    int status = 0;
    if (!isOpen() || ::ioctl(fd_, LPGETSTATUS, &status) != 0)
        return -1;
    return status & 0xFF;
}

qint64 UsblpPort::write(const QByteArray& bytes) {
    if (!isOpen())
        return -1;
    const ssize_t n = ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (n >= 0)
        return n;
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

UsbPrinterPort::Transfer UsblpPort::awaitTransfer(int waitMs) {
    if (!isOpen())
        return Transfer::Failed;
    // usblp reports POLLOUT once its write transfer has completed, POLLHUP once the printer
    // is unplugged.
    pollfd p{fd_, POLLOUT, 0};
    const int n = ::poll(&p, 1, waitMs);
    if (n < 0)
        return errno == EINTR ? Transfer::InFlight : Transfer::Failed;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
        return Transfer::Failed;
    return (p.revents & POLLOUT) ? Transfer::Done : Transfer::InFlight;
}

void UsblpPort::close() {
    if (!isOpen())
        return;
    ::close(fd_);
    fd_ = -1;
}
