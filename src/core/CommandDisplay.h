// What a printer command shows on a front end's screen while it runs, beyond its events: that
// a command runs (nothing else may start), the progress text, the load time and the number that
// comes next. The window implements it with its controls; a run of several printers has none.
#pragma once

#include <QString>

class CommandDisplay {
public:
    virtual ~CommandDisplay() = default;
    // A command began: nothing else may be started, and the last load time goes.
    virtual void commandStarted() = 0;
    // The command ended: everything may be used again, and the load time shows.
    virtual void commandEnded() = 0;
    // The printer took CR and LP: the load's progress shows in place of the start.
    virtual void loadShown() = 0;
    virtual void showProgressText(const QString& text) = 0;
    // The load time's text; "" clears it.
    virtual void showLoadTime(const QString& text) = 0;
    virtual void hideLoadTime() = 0;
    // The number the next printer gets.
    virtual void showNextSerialNo(const QString& number) = 0;
};
