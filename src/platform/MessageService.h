// Modal message boxes. Nothing below the window shows a dialog itself: every message goes
// through this one service, which the main window implements and tests answer.
#pragma once

#include <QString>

enum class MessageIcon { None, Information, Warning };
enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the message modally and returns the button the user pressed.
    virtual MessageAnswer show(const QString& text, const QString& title, MessageIcon icon,
                               MessageButtons buttons = MessageButtons::Ok) = 0;
};
