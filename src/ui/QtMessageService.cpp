/*
 * Turns a message id and its arguments into a modal box and the click into an answer: messageOf
 * supplies the text, icon and button set, the first two helpers map these to Qt's values, and
 * answerOf maps the result back.
 */
#include "ui/QtMessageService.h"

#include <QMessageBox>

namespace {
QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::Ok:
        break;
    }
    // Ok lands here, and so would a value outside the enumeration, so the box has a button to
    // close it.
    return QMessageBox::Ok;
}

MessageAnswer answerOf(int button) {
    switch (button) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        // Cancel itself comes through here, as does any result not listed above, so an unexpected
        // one is not taken for consent.
        return MessageAnswer::Cancel;
    }
}
} // namespace

MessageAnswer QtMessageService::show(MessageId id, const QStringList& arguments) {
    const Message m = messageOf(id, arguments);
    QMessageBox box(boxIcon(m.icon), m.title, m.text, boxButtons(m.buttons), window_);
    // Texts carry file names and socket error descriptions: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    // A question defaults to its safe answer.
    box.setDefaultButton(m.buttons == MessageButtons::YesNo ? QMessageBox::No : QMessageBox::Ok);
    return answerOf(box.exec());
}
