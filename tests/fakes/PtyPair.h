// A pseudo-terminal for tests and benchmarks: the program opens the slave by its path like a
// serial port, the test plays the printer on the master. The slave stays open here too, so
// the master never sees a hang-up between the program's opens.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        path_ = ::ptsname(master_);
        slave_ = ::open(path_.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PtyPair() {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    QByteArray slavePath() const { return path_; }
    int slave() const { return slave_; }
    int master() const { return master_; }

    // What the program wrote: reads the master until `count` bytes came or timeoutMs passed.
    QByteArray readMaster(int count, int timeoutMs = 2000) const {
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (out.size() < count && timer.elapsed() < timeoutMs) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                out.append(buffer, n);
        }
        return out;
    }
    // What the printer sends back.
    bool writeMaster(const QByteArray& bytes) const {
        return ::write(master_, bytes.constData(), bytes.size()) == bytes.size();
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QByteArray path_;
};
