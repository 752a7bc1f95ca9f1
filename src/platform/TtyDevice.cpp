#include "platform/TtyDevice.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// The last part of the path a sysfs link points at: the bus or driver name.
QString linkName(const QString& path) {
    return QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
}
} // namespace

bool isUsbSerialDevice(const QString& devicePath, const QString& sysRoot) {
    const QString name = QFileInfo(QFileInfo(devicePath).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return false;
    const QString device =
        sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/device");
    return linkName(device + QStringLiteral("/subsystem")) == QStringLiteral("usb-serial") ||
           linkName(device + QStringLiteral("/driver")) == QStringLiteral("cdc_acm");
}

std::optional<bool> hasUart(const QString& devicePath) {
    // Opening a tty without carrier must not block, nor make it this process's terminal.
    const int fd = ::open(QFile::encodeName(devicePath).constData(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    serial_struct info{};
    const bool answered = ::ioctl(fd, TIOCGSERIAL, &info) == 0;
    ::close(fd);
    if (!answered)
        return std::nullopt;
    return info.type != PORT_UNKNOWN;
}
