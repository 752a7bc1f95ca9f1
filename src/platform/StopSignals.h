// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal, so a console program (the simulator, the
// console loader) ends cleanly when it is stopped with Ctrl+C or kill, or its terminal goes.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

class StopSignals : public QObject {
    Q_OBJECT
public:
    // One instance per process: it owns the handlers of the three signals.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // From now on a stop signal ends the process at once with exitCode, since no event loop
    // is left to hear it (a program that only writes its output before it exits).
    void endProcessOnStop(int exitCode);

signals:
    void stopRequested(int signalNumber);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
