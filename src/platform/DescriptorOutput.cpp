#include "platform/DescriptorOutput.h"

#include "platform/RetryingWrite.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <utility>

struct DescriptorOutput::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray waiting;    // queued, not yet taken by the writer
    qsizetype inWrite = 0; // taken by the writer, still being written
    qint64 queued = 0;     // every byte ever queued
    qint64 written = 0;    // every byte the descriptor took
    bool closing = false;
    int error = 0; // the descriptor's error once a write failed

    // Writes what is queued until closing, or until the descriptor fails.
    void writeTo(int descriptor);
};

DescriptorOutput::DescriptorOutput(int descriptor, std::chrono::milliseconds patience)
    : patience_(patience), queue_(std::make_shared<Queue>()),
      writer_([queue = queue_, descriptor] { queue->writeTo(descriptor); }) {}

DescriptorOutput::~DescriptorOutput() {
    const bool ended = waitWritten() || !failure().isEmpty();
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->closing = true;
    }
    queue_->changed.notify_all();
    // A writer stuck in a write that never returns is left to the end of the process.
    if (ended)
        writer_.join();
    else
        writer_.detach();
}

bool DescriptorOutput::write(const QString& text, TextKind kind) {
    return write(text.toLocal8Bit(), kind);
}

bool DescriptorOutput::write(const QByteArray& bytes, TextKind kind) {
    {
        const std::lock_guard lock(queue_->mutex);
        if (queue_->error != 0)
            return false;
        if (kind == TextKind::Droppable &&
            queue_->waiting.size() + queue_->inWrite + bytes.size() > DroppableLimit)
            return false;
        queue_->waiting += bytes;
        queue_->queued += bytes.size();
    }
    queue_->changed.notify_all();
    return true;
}

bool DescriptorOutput::waitWritten() {
    std::unique_lock lock(queue_->mutex);
    while (queue_->written < queue_->queued && queue_->error == 0) {
        const qint64 before = queue_->written;
        if (!queue_->changed.wait_for(
                lock, patience_, [&] { return queue_->written != before || queue_->error != 0; }))
            return false;
    }
    return queue_->error == 0;
}

QString DescriptorOutput::failure() const {
    const std::lock_guard lock(queue_->mutex);
    return queue_->error != 0 ? QString::fromLocal8Bit(std::strerror(queue_->error)) : QString();
}

void DescriptorOutput::Queue::writeTo(int descriptor) {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !waiting.isEmpty() || closing; });
        if (waiting.isEmpty())
            return;
        const QByteArray bytes = std::exchange(waiting, {});
        inWrite = bytes.size();
        qsizetype done = 0;
        while (done < bytes.size()) {
            lock.unlock();
            const ssize_t n = writeSome(descriptor, QByteArrayView(bytes).sliced(done));
            const int writeError = n < 0 ? errno : ENOSPC;
            lock.lock();
            if (n <= 0) {
                // A write that takes nothing is a descriptor that will take nothing more.
                error = writeError;
                waiting.clear();
                inWrite = 0;
                changed.notify_all();
                return;
            }
            done += n;
            written += n;
            changed.notify_all();
        }
        inWrite = 0;
    }
}
