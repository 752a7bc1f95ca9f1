// A text output on a descriptor (the console loader's stderr and stdout), written by a thread
// of its own: a terminal stopped by XOFF, an unread pseudo-terminal or a full pipe blocks that
// thread only. A reader that went away (EPIPE, a hung-up terminal, a full disk) costs the rest
// of the text, nothing more, and so does one that takes nothing for a while at the end.
#pragma once

#include "platform/TextOutput.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <thread>

class DescriptorOutput : public TextOutput {
public:
    // Bytes waiting to be written beyond which droppable text is left out.
    static constexpr qsizetype DroppableLimit = 16 * 1024;
    // How long a wait for the reader lasts while it takes no byte at all.
    static constexpr std::chrono::milliseconds DefaultPatience{5000};

    // The descriptor stays open and owned by the caller.
    explicit DescriptorOutput(int descriptor, std::chrono::milliseconds patience = DefaultPatience);
    // Waits until the kept text is written, the descriptor fails, or it takes nothing for the
    // patience; the rest of the text is then left unwritten.
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // False also once a write to the descriptor has failed: nothing more is written then.
    bool write(const QString& text, TextKind kind) override;
    bool write(const QByteArray& bytes, TextKind kind);
    // Waits until every text given so far is written: false when the descriptor failed, or
    // took no byte for the patience.
    bool waitWritten() override;
    // Why the descriptor failed (its error's text), or "".
    QString failure() const;
    std::chrono::milliseconds patience() const { return patience_; }

private:
    struct Queue;

    const std::chrono::milliseconds patience_;
    std::shared_ptr<Queue> queue_; // shared with the writer, which may outlive this object
    std::thread writer_;
};
