#include "platform/DescriptorOutput.h"

#include <QByteArray>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <unistd.h>
#include <utility>

struct DescriptorOutput::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray waiting;    // queued, not yet taken by the writer
    qsizetype inWrite = 0; // taken by the writer, still being written
    bool closing = false;
    bool failed = false;
};

DescriptorOutput::DescriptorOutput(int descriptor)
    : descriptor_(descriptor), queue_(std::make_unique<Queue>()),
      writer_([this] { writeQueued(); }) {}

DescriptorOutput::~DescriptorOutput() {
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->closing = true;
    }
    queue_->changed.notify_all();
    writer_.join();
}

bool DescriptorOutput::write(const QString& text, TextKind kind) {
    const QByteArray bytes = text.toLocal8Bit();
    {
        const std::lock_guard lock(queue_->mutex);
        if (queue_->failed)
            return false;
        if (kind == TextKind::Droppable &&
            queue_->waiting.size() + queue_->inWrite + bytes.size() > DroppableLimit)
            return false;
        queue_->waiting += bytes;
    }
    queue_->changed.notify_all();
    return true;
}

void DescriptorOutput::writeQueued() {
    std::unique_lock lock(queue_->mutex);
    for (;;) {
        queue_->changed.wait(lock,
                             [this] { return !queue_->waiting.isEmpty() || queue_->closing; });
        if (queue_->waiting.isEmpty())
            return;
        const QByteArray bytes = std::exchange(queue_->waiting, {});
        queue_->inWrite = bytes.size();
        lock.unlock();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(descriptor_, bytes.constData() + done,
                                      static_cast<size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        lock.lock();
        queue_->inWrite = 0;
        if (done < bytes.size()) {
            queue_->failed = true;
            queue_->waiting.clear();
            return;
        }
    }
}
