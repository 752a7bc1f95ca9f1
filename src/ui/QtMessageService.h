// The real message boxes: a QMessageBox with the exact text, title, icon and buttons of the
// message's id, modal over the main window once the window has been bound.
#pragma once

#include "core/MessageService.h"

#include <QPointer>
#include <QWidget>

class QtMessageService : public MessageService {
public:
    // The window the boxes are centred over; until then they centre on the screen.
    void bindTo(QWidget* window) { window_ = window; }

    MessageAnswer show(MessageId id, const QStringList& arguments = {}) override;

private:
    QPointer<QWidget> window_;
};
