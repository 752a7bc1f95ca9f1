#include "platform/TermiosSerialPort.h"

#include "platform/DeviceNames.h"
#include "platform/RetryingWrite.h"
#include "platform/TtyDevice.h"

#include <QFile>
#include <QStringList>

// termios2 (asm/termbits.h) instead of <termios.h>: it also carries speeds that have no Bxxx
// code, such as 14,400 and 28,800 bit/s. The two headers cannot be mixed.
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// The Bxxx code of a standard speed, else BOTHER with the speed in c_ispeed/c_ospeed.
tcflag_t speedCode(int baud) {
    switch (baud) {
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return BOTHER;
    }
}

tcflag_t sizeBits(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// Raw bytes both ways, no flow control, modem lines other than DSR ignored, reads that never
// block: the transport polls the counters itself.
bool configure(int fd, const LineSettings& s) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = CREAD | CLOCAL | HUPCL | sizeBits(s.dataBits) | speedCode(s.baud);
    if (s.parity != 'N')
        t.c_cflag |= PARENB | (s.parity == 'O' ? PARODD : 0);
    if (s.stopBits == 2)
        t.c_cflag |= CSTOPB;
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(s.baud);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}
} // namespace

std::optional<LineSettings> parseLineSettings(const QString& text) {
    const QStringList f = text.split(QLatin1Char(','));
    if (f.size() != 4)
        return std::nullopt;
    LineSettings s;
    bool ok = false;
    s.baud = f[0].toInt(&ok);
    if (!ok || s.baud <= 0)
        return std::nullopt;
    if (f[1].size() != 1 || !QStringLiteral("NOE").contains(f[1]))
        return std::nullopt;
    s.parity = f[1][0].toLatin1();
    s.dataBits = f[2].toInt(&ok);
    if (!ok || s.dataBits < 5 || s.dataBits > 8)
        return std::nullopt;
    s.stopBits = f[3].toInt(&ok);
    if (!ok || (s.stopBits != 1 && s.stopBits != 2))
        return std::nullopt;
    return s;
}

TermiosSerialPort::~TermiosSerialPort() {
    close();
}

bool TermiosSerialPort::open() {
    if (isOpen())
        return false;
    const std::optional<LineSettings> settings = parseLineSettings(settings_);
    const QString path = devices_.serialPath(port_);
    if (!settings || path.isEmpty())
        return false;
    // Non-blocking, so neither the open (no carrier) nor a stuck write can hang the window.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // "In use" means another program holds the port: the advisory lock that serial programs
    // take, and exclusive mode against later opens.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0 ||
        !configure(fd, *settings)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    usbAdapter_ = isUsbSerialDevice(path);
    return true;
}

void TermiosSerialPort::close() {
    if (!isOpen())
        return;
    ::close(fd_);
    fd_ = -1;
}

bool TermiosSerialPort::dsr() {
    int lines = 0;
    // A line without modem status (a pseudo-terminal, some adapters) fails here: not asserted.
    return isOpen() && ::ioctl(fd_, TIOCMGET, &lines) == 0 && (lines & TIOCM_DSR);
}

int TermiosSerialPort::bytesWaitingToSend() {
    int count = 0;
    if (!isOpen() || ::ioctl(fd_, TIOCOUTQ, &count) != 0)
        return -1;
    return count;
}

int TermiosSerialPort::bytesReceived() {
    int count = 0;
    if (!isOpen() || ::ioctl(fd_, FIONREAD, &count) != 0)
        return 0;
    return count;
}

bool TermiosSerialPort::write(const QByteArray& bytes) {
    if (!isOpen())
        return false;
    // A full kernel queue means the line is stuck: the transport drains after every write.
    return writeAll(fd_, bytes);
}

QByteArray TermiosSerialPort::read() {
    QByteArray out;
    if (!isOpen())
        return out;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, n);
        else if (!(n < 0 && errno == EINTR))
            return out;
    }
}

void TermiosSerialPort::discardReceived() {
    if (isOpen())
        ::ioctl(fd_, TCFLSH, TCIFLUSH);
}

void TermiosSerialPort::discardToSend() {
    if (isOpen())
        ::ioctl(fd_, TCFLSH, TCOFLUSH);
}
