// The console's message service and mouse pointer. Nobody is asked anything: each message a
// run shows is recorded by its id with its text and answered OK, as a technician would answer
// the window's box, and the first one is the run's report. The pointer does nothing.
#pragma once

#include "platform/MessageService.h"
#include "platform/PointerService.h"

#include <QList>
#include <QString>

struct RecordedMessage {
    MessageId id;
    QString text;
};

class ConsoleMessages : public MessageService {
public:
    MessageAnswer show(MessageId id, const QStringList& arguments) override;

    const QList<RecordedMessage>& shown() const { return shown_; }

private:
    QList<RecordedMessage> shown_;
};

// The console has no mouse pointer to change.
class ConsolePointer : public PointerService {
public:
    void showHourglass() override {}
    void showDefault() override {}
};
