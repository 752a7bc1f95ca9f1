// Modal message boxes. Nothing below the window shows a dialog itself: every message goes
// through this one service, by its id, which the main window implements and tests answer.
#pragma once

#include "core/MessageTable.h"

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the message modally and returns the button the user pressed.
    virtual MessageAnswer show(MessageId id, const QStringList& arguments = {}) = 0;
};
