// One loader per printer link on this machine: a lock per link (LAN address and port, serial
// or parallel device) that the window and the console loader take when they open the link and
// hold until they close it, whoever runs them. A device is known by its node, so COM1 and
// /dev/ttyS0 are one link. The kernel lock behind it goes with the process.
#pragma once

#include <QString>

class LinkLock {
public:
    // What an attempt to take a link's lock came to.
    enum State {
        Held,     // this loader holds it now, or the link needs none
        InUse,    // another loader holds it
        Unusable, // the lock file is there but cannot be opened or locked: refused, never shared
        Unlocked, // the lock folder is missing or read-only: the link goes ahead without a lock
    };

    // dir: where the lock files live; by default a folder every user of the machine shares.
    explicit LinkLock(QString dir = defaultDir());
    ~LinkLock() { release(); }
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;

    // Takes the lock of a link: a device path (beginning with "/") or "HOST:PORT"; "" names
    // a link that needs none, as does a device that does not exist (its open fails anyway).
    State acquire(const QString& link);
    void release();
    // For Unusable and Unlocked: the lock file, what is wrong with it and what to do.
    QString problem() const { return problem_; }

    static QString defaultDir();

private:
    QString dir_;
    int fd_ = -1;
    QString problem_;
};
