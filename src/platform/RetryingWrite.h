// write(2) as every descriptor here needs it: a signal that interrupts a write before it took
// anything is no failure, so the write is tried again.
#pragma once

#include <QByteArrayView>

#include <sys/types.h>

// One write of as many bytes as the descriptor takes; -1 with errno on a failure.
ssize_t writeSome(int fd, QByteArrayView bytes);

// Writes every byte, one write after another. False once a write fails (errno says why) or
// takes nothing.
bool writeAll(int fd, QByteArrayView bytes);
