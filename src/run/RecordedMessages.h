// The message service and mouse pointer of a printer in a run of several. Nobody is asked
// anything: each message the printer's command shows is recorded by its id with its text and
// answered OK, as a technician would answer the window's box, and the first one is the
// printer's report. The pointer does nothing.
#pragma once

#include "core/MessageService.h"
#include "core/PointerService.h"

#include <QList>
#include <QString>

struct RecordedMessage {
    MessageId id;
    QString text;
};

class RecordedMessages : public MessageService {
public:
    MessageAnswer show(MessageId id, const QStringList& arguments) override;

    const QList<RecordedMessage>& shown() const { return shown_; }

private:
    QList<RecordedMessage> shown_;
};

// A run of several printers has no mouse pointer to change.
class NoPointer : public PointerService {
public:
    void showHourglass() override {}
    void showDefault() override {}
};
