#include "platform/LinkLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// The lock file's name for a link, or "" when there is nothing to lock.
QString keyOf(const QString& link) {
    if (link.isEmpty())
        return {};
    if (!link.startsWith(u'/'))
        return QStringLiteral("lan-") + link;
    struct stat node {};
    if (::stat(QFile::encodeName(link).constData(), &node) != 0)
        return {};
    if (S_ISCHR(node.st_mode) || S_ISBLK(node.st_mode))
        return QStringLiteral("dev-%1-%2").arg(major(node.st_rdev)).arg(minor(node.st_rdev));
    return QStringLiteral("node-%1-%2").arg(node.st_dev).arg(node.st_ino);
}

// An open lock file, or why it could not be opened and whether the failure was making it.
struct OpenedLockFile {
    int fd = -1;
    int error = 0;
    bool making = false;
};

// Opens the lock file, made readable by every user if it is new: a read-only descriptor is
// enough for flock, and in a sticky folder another user's file may be opened but not created.
// Never follows a symbolic link, and never waits on a FIFO planted in its place.
OpenedLockFile openLockFile(const QByteArray& path) {
    constexpr int Flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    OpenedLockFile opened{::open(path.constData(), Flags), errno};
    if (opened.fd >= 0 || opened.error != ENOENT)
        return opened;
    opened = {::open(path.constData(), Flags | O_CREAT | O_EXCL, 0644), errno, true};
    if (opened.fd >= 0)
        ::fchmod(opened.fd, 0644);
    else if (opened.error == EEXIST)
        opened = {::open(path.constData(), Flags), errno};
    return opened;
}

// Why a new lock file could not be made in a folder that is missing or may not be written.
bool folderUnusable(const OpenedLockFile& opened) {
    return opened.fd < 0 && opened.making &&
           (opened.error == ENOENT || opened.error == EACCES || opened.error == EROFS);
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

LinkLock::LinkLock(QString dir) : dir_(std::move(dir)) {}

QString LinkLock::defaultDir() {
    const QString shared = QStringLiteral("/run/lock");
    return QFileInfo(shared).isDir() ? shared : QDir::tempPath();
}

LinkLock::State LinkLock::acquire(const QString& link) {
    release();
    problem_.clear();
    const QString key = keyOf(link);
    if (key.isEmpty())
        return Held;
    const QString path = dir_ + QStringLiteral("/vantello-") + key + QStringLiteral(".lock");
    const OpenedLockFile opened = openLockFile(QFile::encodeName(path));
    if (folderUnusable(opened)) {
        problem_ = QStringLiteral("the lock folder %1 is missing or read-only (%2): %3 is loaded "
                                  "without the lock that keeps other loaders off it")
                       .arg(dir_, errorText(opened.error), link);
        return Unlocked;
    }
    const int fd = opened.fd;
    QString fault;
    struct stat file {};
    if (fd < 0)
        fault = errorText(opened.error);
    else if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode))
        fault = QStringLiteral("not a regular file");
    else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return Held;
    } else if (errno == EWOULDBLOCK) {
        ::close(fd);
        return InUse;
    } else
        fault = errorText(errno);
    if (fd >= 0)
        ::close(fd);
    // Going ahead would let two loaders share the printer; a person has to look.
    problem_ = QStringLiteral("the lock file %1 cannot be used (%2): remove it if no Vantello "
                              "on this machine is loading %3, then try again")
                   .arg(path, fault, link);
    return Unusable;
}

void LinkLock::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
