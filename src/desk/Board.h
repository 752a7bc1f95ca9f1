// The production desk's window: the job's firmware and ledger and the counts since the station
// started above a tile per printer link; "Start all", a Start button per tile, keys 1..9 for
// tile N and Enter for the focused tile. Closing while tiles run asks first; a stop (a signal,
// or the close confirmed) ends the runs as the console's stop does and closes once their
// outcomes are recorded.
#pragma once

#include "station/TileRunner.h"

#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

class DayPanel;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class Tile;

class Board : public QMainWindow {
    Q_OBJECT
public:
    // The setup outlives the board.
    explicit Board(const StationSetup& setup, QWidget* parent = nullptr);
    ~Board() override;

    QList<Tile*> tiles() const { return tiles_; }
    const StationCounts& counts() const { return counts_; }
    // Starts every tile that is not running.
    void startAll();
    // Stops the runs, then closes once every tile's outcome is recorded.
    void stopAndClose();
    // The job file "Edit job" opens and saves; "" for a job the command line gave.
    void setJobFile(const QString& path) { jobFile_ = path; }

signals:
    // The job was edited and saved at path: the station goes on with the saved job.
    void jobSaved(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList runningTiles() const;
    void showCounts();
    void tileEnded(const TileVerdict& verdict);
    void editJob();

    const StationSetup& setup_;
    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<TileRunner>> runners_;
    QList<Tile*> tiles_;
    StationCounts counts_;
    QLabel* countsLabel_;
    QPushButton* startAll_;
    // Where the job's own commands go: the job dialog joins it.
    QMenu* jobMenu_;
    QAction* editJob_; // not while a tile runs: the saved job replaces the board
    QString jobFile_;
    DayPanel* day_;
    // Repaints the running tiles' progress and time a few times a second, never per line, and
    // the watch of the "when plugged" links all the time.
    QTimer repaint_;
    bool watching_ = false; // a link starts when its printer is plugged in
    bool closing_ = false;
};
