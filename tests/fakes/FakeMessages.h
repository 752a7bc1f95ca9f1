// Records every message box shown, by id and as the user would see it, and answers it from a
// queue (when the queue is empty: the box's default button, OK or No).
#pragma once

#include "core/MessageService.h"

#include <QList>

#include <deque>
#include <functional>

struct ShownMessage {
    MessageId id;
    QString text;
    QString title;
    MessageIcon icon;
    MessageButtons buttons;
    double at; // clock reading when shown, or 0 without a clock
};

class FakeMessages : public MessageService {
public:
    MessageAnswer show(MessageId id, const QStringList& arguments) override {
        const Message m = messageOf(id, arguments);
        shown.append({id, m.text, m.title, m.icon, m.buttons, clock ? clock() : 0.0});
        if (answers.empty())
            return m.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
        const MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& m : shown)
            out << m.text;
        return out;
    }

    QList<ShownMessage> shown;
    std::deque<MessageAnswer> answers;
    std::function<double()> clock;
};
