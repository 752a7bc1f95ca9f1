// The station's day panel: the ledger's figures for today (stamped, failed, reserved and never
// confirmed), the printers per hour as a bar chart and the latest events, with every station's
// printers where the ledger is shared. The ledger is read on a thread of its own, so a slow
// database never freezes the window, and a reading error is shown in the panel.
#pragma once

#include "production/DayFigures.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class HourChart;
class QLabel;
class QThread;
class QTimer;
class QTreeWidget;

class DayPanel : public QWidget {
    Q_OBJECT

public:
    // Opens the store the panel reads, on the reading thread; wait carries the stop that a
    // closing panel requests.
    using LedgerOpener = std::function<std::unique_ptr<LedgerStore>(LedgerWait wait)>;

    static constexpr int RefreshMilliseconds = 30'000;
    static constexpr int LatestShown = 10;

    explicit DayPanel(LedgerOpener open, QWidget* parent = nullptr);
    // Stops a reading in progress and waits for it: the store's waits end on a stop.
    ~DayPanel() override;

public slots:
    // Reads the ledger again; asked while a reading runs, it reads once more after it.
    void refresh();

signals:
    // A reading has been shown.
    void refreshed();

private:
    struct Reading {
        DayFigures figures;
        QDate day;
        qsizetype damaged = 0;
        QStringList warnings;
        std::optional<LedgerError> error;
    };

    void readingDone();
    void showFigures(const Reading& reading);

    LedgerOpener open_;
    std::atomic<bool> stop_{false};
    QThread* reader_ = nullptr;
    Reading reading_; // written by the reading thread, read once it has finished
    bool again_ = false;

    QTimer* timer_;
    QLabel* day_;
    QLabel* stamped_;
    QLabel* failed_;
    QLabel* unconfirmed_;
    HourChart* chart_;
    QTreeWidget* latest_;
    QLabel* status_;
};
