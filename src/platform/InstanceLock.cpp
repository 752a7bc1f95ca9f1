#include "platform/InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {
// The user's private runtime folder; the shared temporary folder, with the user id in the
// name, only when there is none.
QString lockFileName(const QString& programPath) {
    const QString canonical = QFileInfo(programPath).canonicalFilePath();
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash((canonical.isEmpty() ? programPath : canonical).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(16));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/vantello-") + key + QStringLiteral(".lock");
    return QDir::tempPath() + QStringLiteral("/vantello-%1-").arg(getuid()) + key +
           QStringLiteral(".lock");
}
} // namespace

InstanceLock::InstanceLock(const QString& programPath)
    : fileName_(lockFileName(programPath)), lock_(fileName_) {
    // The program may run for days: only a dead owner makes the lock stale, never its age.
    lock_.setStaleLockTime(0);
}

bool InstanceLock::acquire() {
    if (lock_.tryLock(0))
        return true;
    return lock_.error() != QLockFile::LockFailedError;
}
