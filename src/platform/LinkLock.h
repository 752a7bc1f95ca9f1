// One loader per printer link on this machine: a lock per link (LAN address and port, serial
// or parallel device) that the window and the console loader take when they open the link and
// hold until they close it, whoever runs them. A device is known by its node, so COM1 and
// /dev/ttyS0 are one link. The kernel lock behind it goes with the process.
#pragma once

#include <QString>

class LinkLock {
public:
    // dir: where the lock files live; by default a folder every user of the machine shares.
    explicit LinkLock(QString dir = defaultDir());
    ~LinkLock() { release(); }
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;

    // Takes the lock of a link: a device path (beginning with "/") or "HOST:PORT"; "" names
    // a link that needs none. False when another holder has it. A device that does not exist,
    // or a lock file that cannot be made, does not count as held: the open decides then.
    bool acquire(const QString& link);
    void release();

    static QString defaultDir();

private:
    QString dir_;
    int fd_ = -1;
};
