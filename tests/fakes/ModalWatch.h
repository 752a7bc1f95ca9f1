// Acts on the next modal window as soon as it is open, for tests that open a dialog or a
// message box with exec(): the action inspects it and closes it. The watch gives up after
// five seconds, and a dialog that the action left open is closed then with a warning, so a
// faulty test cannot hang or act on the dialog of a later test.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

inline void whenModalOpens(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act, deadline = QDeadlineTimer(5000)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && deadline.hasExpired()) {
            qWarning("no modal window opened");
            poll->stop();
            poll->deleteLater();
        }
        if (!modal)
            return;
        poll->stop();
        poll->deleteLater();
        act(modal);
        QTimer::singleShot(5000, [open = QPointer<QWidget>(modal)] {
            if (!open || !open->isVisible())
                return;
            qWarning("a modal window was left open; closing it");
            if (auto* dialog = qobject_cast<QDialog*>(open.data()))
                dialog->done(-1);
        });
    });
    poll->start();
}
