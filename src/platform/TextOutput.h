// Text for a terminal, a pipe or a file, written so that a slow or stopped reader never holds
// up the writer: it costs droppable text (progress), never time. Kept text (results, errors)
// is queued until it is written.
#pragma once

#include <QString>

enum class TextKind { Kept, Droppable };

class TextOutput {
public:
    virtual ~TextOutput() = default;
    // Queues text and returns at once. Droppable text is left out, and false returned, while
    // the reader is too far behind; kept text is always queued.
    virtual bool write(const QString& text, TextKind kind) = 0;
    // Waits until the text queued so far is written, for text on another output that must
    // come after it; false when it could not be. An output that writes at once has nothing
    // to wait for.
    virtual bool waitWritten() { return true; }
};
