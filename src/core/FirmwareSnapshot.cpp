#include "core/FirmwareSnapshot.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Reads exactly size bytes from fd; false on an error or an end before them.
bool readExactly(int fd, char* out, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, out, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= n;
    }
    return true;
}
} // namespace

FirmwareSnapshot readFirmwareSnapshot(const QString& path) {
    FirmwareSnapshot snapshot;
    FirmwareCheckReport& report = snapshot.check;
    report.path = path;
    report.lineEnds = QStringLiteral("none");
    // Non-blocking, so that a FIFO put in the file's place cannot hold the open; fstat then
    // refuses it, and looks at the very file that is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        addFileProblem(report, errno == ENOENT ? QStringLiteral("no such file")
                                               : QStringLiteral("cannot be read: %1")
                                                     .arg(QString::fromLocal8Bit(strerror(errno))));
        return snapshot;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        addFileProblem(report, QStringLiteral("not a regular file"));
    } else {
        checkFirmwareSize(report, st.st_size);
        // A file over the limit is not read at all.
        if (st.st_size <= FirmwareMaxBytes) {
            snapshot.bytes.resize(st.st_size);
            snapshot.readable = readExactly(fd, snapshot.bytes.data(), st.st_size);
            if (snapshot.readable) {
                checkFirmwareBytes(report, snapshot.bytes);
            } else {
                snapshot.bytes.clear();
                addFileProblem(report, QStringLiteral("cannot be read to its end"));
            }
        }
    }
    ::close(fd);
    return snapshot;
}
