// Records every message box shown and answers it from a queue (OK when the queue is empty).
#pragma once

#include "platform/MessageService.h"

#include <QList>

#include <deque>
#include <functional>

struct ShownMessage {
    QString text;
    QString title;
    MessageIcon icon;
    MessageButtons buttons;
    double at; // clock reading when shown, or 0 without a clock
};

class FakeMessages : public MessageService {
public:
    MessageAnswer show(const QString& text, const QString& title, MessageIcon icon,
                       MessageButtons buttons) override {
        shown.append({text, title, icon, buttons, clock ? clock() : 0.0});
        if (answers.empty())
            return MessageAnswer::Ok;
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
