// One printer link's tile on the board: its name, its state in words, the load's progress, the
// run's time, the verdict in large type with colour and words, and its Start button. The tile is
// an accessible group named after its link, and the verdict is announced when it changes.
#pragma once

#include "station/TileRunner.h"

#include <QGroupBox>

class QLabel;
class QProgressBar;
class QPushButton;

class Tile : public QGroupBox {
    Q_OBJECT
public:
    // The runner outlives the tile.
    explicit Tile(TileRunner& runner, QWidget* parent = nullptr);

    TileRunner& runner() { return runner_; }
    // Shows what the runner says now.
    void refresh();

private:
    void showVerdict();

    TileRunner& runner_;
    QLabel* plug_; // a "when plugged" link's watch
    QLabel* state_;
    QProgressBar* progress_;
    QLabel* time_;
    QLabel* notes_;
    QLabel* verdict_;
    QPushButton* start_;
};
