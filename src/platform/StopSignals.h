// Turns SIGINT and SIGTERM into a Qt signal, so a console program (the simulator, the console
// loader) can end cleanly when it is stopped with Ctrl+C or kill.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

class StopSignals : public QObject {
    Q_OBJECT
public:
    // One instance per process: it owns the handlers of both signals.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested(int signalNumber);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
