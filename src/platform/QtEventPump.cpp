#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

void QtEventPump::processPending() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::processFor(double seconds) {
    if (seconds <= 0)
        return;
    // Timers fire up to a millisecond late (their resolution, and glib's rounding up), which
    // would stretch the 10 ms pacing of every LAN line: the timer covers all but the last
    // millisecond, and the rest is slept without spinning. The events pending then are
    // processed before that sleep, so the wait ends at its deadline and not an event pass
    // after it.
    const int timerMs = static_cast<int>(seconds * 1000.0) - 1;
    if (timerMs <= 0) {
        QElapsedTimer passed;
        passed.start();
        processPending();
        const qint64 restUs = static_cast<qint64>(seconds * 1e6) - passed.nsecsElapsed() / 1000;
        if (restUs > 0)
            QThread::usleep(static_cast<unsigned long>(restUs));
        return;
    }
    // A nested loop that a precise timer ends: it sleeps in the event dispatcher between events.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timerMs);
    if (loop.exec() >= 0)
        return;
    // Once the application has been told to quit, every nested loop returns at once. The
    // dispatcher still blocks until an event or the timer, so the wait keeps its time and its
    // events instead of spinning to its deadline.
    while (timer.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
