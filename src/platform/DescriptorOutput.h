// A text output on a descriptor (the console loader's stderr), written by a thread of its own:
// a terminal stopped by XOFF, an unread pseudo-terminal or a full pipe blocks that thread
// only. A reader that went away (EPIPE, a hung-up terminal, a full disk) costs the rest of the
// text, nothing more.
#pragma once

#include "platform/TextOutput.h"

#include <memory>
#include <thread>

class DescriptorOutput : public TextOutput {
public:
    // Bytes waiting to be written beyond which droppable text is left out.
    static constexpr qsizetype DroppableLimit = 16 * 1024;

    // The descriptor stays open and owned by the caller.
    explicit DescriptorOutput(int descriptor);
    // Waits until the kept text is written or the descriptor fails.
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // False also once a write to the descriptor has failed: nothing more is written then.
    bool write(const QString& text, TextKind kind) override;

private:
    struct Queue;
    void writeQueued();

    const int descriptor_;
    std::unique_ptr<Queue> queue_;
    std::thread writer_;
};
