/*
 * Loops over write(2) so that callers need not handle interrupted or partial writes.
 */
#include "platform/RetryingWrite.h"

#include <cerrno>

#include <unistd.h>

ssize_t writeSome(int fd, QByteArrayView bytes) {
    for (;;) {
        const ssize_t written = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (written >= 0 || errno != EINTR)
            return written;
    }
}

bool writeAll(int fd, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t written = writeSome(fd, bytes);
        if (written <= 0)
            return false;
        // After 4 of 10 bytes are taken, the next pass offers the remaining 6.
        bytes = bytes.sliced(written);
    }
    return true;
}
