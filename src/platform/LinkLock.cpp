#include "platform/LinkLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

// Opens the lock file, made readable by every user if it is new: a read-only descriptor is
// enough for flock, and in a sticky folder another user's file may be opened but not created.
int openLockFile(const QByteArray& path) {
    constexpr int Flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(path.constData(), Flags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    fd = ::open(path.constData(), Flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0)
        ::fchmod(fd, 0644);
    else if (errno == EEXIST)
        fd = ::open(path.constData(), Flags);
    return fd;
}
} // namespace

LinkLock::LinkLock(QString dir) : dir_(std::move(dir)) {}

QString LinkLock::defaultDir() {
    const QString shared = QStringLiteral("/run/lock");
    return QFileInfo(shared).isDir() ? shared : QDir::tempPath();
}

bool LinkLock::acquire(const QString& link) {
    release();
    const QString key = keyOf(link);
    if (key.isEmpty())
        return true;
    const int fd = openLockFile(
        QFile::encodeName(dir_ + QStringLiteral("/vantello-") + key + QStringLiteral(".lock")));
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    fd_ = fd;
    return true;
}

void LinkLock::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
