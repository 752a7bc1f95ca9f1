// Detection of an already running instance: a lock file per user and program path, held for
// as long as this object lives. The kernel lock behind it goes with the process, so a crashed
// instance never blocks the next start.
#pragma once

#include <QLockFile>
#include <QString>

class InstanceLock {
public:
    explicit InstanceLock(const QString& programPath);

    // True when no other instance of this program runs for this user; this one then holds
    // the lock. A lock file that cannot be written at all does not count as another instance.
    bool acquire();

    // Whether this instance holds the lock; false after acquire() when the lock file could
    // not be created, and a second start would then go unnoticed.
    bool held() const { return lock_.isLocked(); }

    QString fileName() const { return fileName_; }

private:
    QString fileName_;
    QLockFile lock_;
};
