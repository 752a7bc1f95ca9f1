// A tile's run kept off the window's thread: the run starts on a thread of its own, the
// printer's progress is kept as it comes from the run's threads, and the window reads what the
// tile shows whenever it repaints. The last verdict stays until the tile's next run.
#pragma once

#include "run/PluggedStart.h"
#include "station/TileRun.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

// What a tile shows, in words.
struct TileView {
    QString state;   // "Connect a printer", "Loading 42%", "O K 26C0001", "FAILED <message>"
    int percent = 0; // the load's progress
    double seconds = 0;
    QString verdict; // "O K" or "FAILED" once a run has ended; "" before
    bool ok = false; // the last run loaded and stamped its printer
    QString detail;  // the verdict's number or message
    QString notes;   // the verdict's notes, one a line
    QString plug;    // a "when plugged" link's watch: "Waiting for the printer"; "" for others
};

// What a tile shows: the progress of a run under way, else the last verdict, else idle.
TileView tileView(const std::optional<PrinterProgress>& running,
                  const std::optional<TileVerdict>& last, double seconds);

// The tile's name as people and screen readers are told it: "Printer 1: LAN 10.0.0.21:9100".
QString tileName(int link, const StationLink& stationLink);

class TileRunner : public QObject, private RunEvents {
    Q_OBJECT
public:
    // The setup and stop outlive the runner.
    TileRunner(const StationSetup& setup, int link, const std::atomic<bool>& stop,
               QObject* parent = nullptr);
    ~TileRunner() override;

    QString name() const;
    const StationLink& link() const { return setup_.job.links[link_]; }
    bool running() const { return thread_ != nullptr; }
    // Starts the tile's run by hand (a key, a button); false, and nothing done, while one is
    // under way. A "when plugged" link's printer there now is then not loaded again by staying.
    bool startRun();
    TileView view() const;
    const std::optional<TileVerdict>& lastVerdict() const { return last_; }

signals:
    void started();
    // On the runner's own thread, once the run's outcome is recorded.
    void ended(const TileVerdict& verdict);

private:
    void runStarted() override {}
    void runEnded() override {}
    void progressed(int printer, const PrinterProgress& progress) override;
    void serialNoSent(int, const QString&, bool) override {}
    void printerEnded(int, const TargetResult&) override {}
    void warning(const QString& text) override;
    // A "when plugged" link starts watching for its printer; what stops it is kept for the tile.
    void watchForPrinter();
    bool begin();
    void finish();

    const StationSetup& setup_;
    const int link_;
    const std::atomic<bool>& stop_;
    std::unique_ptr<QThread> thread_;
    TileVerdict ending_; // written by the run's thread, read once it has finished
    std::optional<TileVerdict> last_;
    mutable QMutex progressLock_;
    PrinterProgress progress_; // the latest, from the run's threads
    QStringList warnings_;     // the run's, from its threads
    QElapsedTimer clock_;
    double seconds_ = 0; // the last run's time, once it has ended
    std::unique_ptr<PlugPlatform> plugPlatform_;
    std::unique_ptr<PluggedStart> plugged_;
    QString plugProblem_; // why a "when plugged" link cannot start by itself
};
