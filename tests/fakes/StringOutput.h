// A text output into a string: the console's text as a reader that keeps up would see it, or
// one that lags behind and gets no droppable text. Safe to write from any thread.
#pragma once

#include "platform/TextOutput.h"

#include <QMutex>

#include <atomic>

class StringOutput : public TextOutput {
public:
    bool write(const QString& text, TextKind kind) override {
        const QMutexLocker lock(&mutex_);
        if (kind == TextKind::Droppable && lagging)
            return false;
        text_ += text;
        return true;
    }
    QString text() const {
        const QMutexLocker lock(&mutex_);
        return text_;
    }
    void clear() {
        const QMutexLocker lock(&mutex_);
        text_.clear();
    }

    std::atomic<bool> lagging = false;

private:
    mutable QMutex mutex_;
    QString text_;
};
