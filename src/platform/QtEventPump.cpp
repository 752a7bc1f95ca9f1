#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

void QtEventPump::processPending() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::processFor(double seconds) {
    if (seconds <= 0)
        return;
    // A nested loop that a precise timer ends: it sleeps in the event dispatcher between events.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(std::ceil(seconds * 1000.0)));
    if (loop.exec() >= 0)
        return;
    // Once the application has been told to quit, every nested loop returns at once. The
    // dispatcher still blocks until an event or the timer, so the wait keeps its time and its
    // events instead of spinning to its deadline.
    while (timer.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
