/*
 * Builds the desk window from the station setup and ties its tiles, counts, day panel and closing
 * together. Each link gets a runner and a tile showing it; a runner's started and ended signals
 * come back here to switch the repaint timer and the edit command, add up the verdicts and reread
 * the day's figures. The runners share one stop flag. A close asked for during a run is put off:
 * the flag is raised, and the last tile to end closes the window.
 */
#include "desk/Board.h"

#include "desk/DayPanel.h"
#include "desk/JobDialog.h"
#include "desk/Tile.h"
#include "production/OpenLedger.h"
#include "production/PgConnectionString.h"
#include "widgets/QtFileDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int RepaintMs = 250;

// The ledger as people may see it: a database without its password.
QString shownLedger(const QString& ledger) {
    return isDatabaseLedger(ledger) ? maskedUri(ledger) : ledger;
}
} // namespace

Board::Board(const StationSetup& setup, QWidget* parent)
    : QMainWindow(parent), setup_(setup), countsLabel_(new QLabel(this)),
      startAll_(new QPushButton(QStringLiteral("Start all"), this)),
      jobMenu_(menuBar()->addMenu(QStringLiteral("&Job"))) {
    setWindowTitle(QStringLiteral("Vantello production desk"));
    editJob_ = jobMenu_->addAction(QStringLiteral("&Edit job..."), this, &Board::editJob);
    jobMenu_->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    const StationJob& job = setup.job;
    auto* firmware = new QLabel(QStringLiteral("Firmware: %1   CRC-32 %2")
                                    .arg(QFileInfo(job.firmware).fileName(), job.firmwareCrc32),
                                central);
    auto* ledger = new QLabel(QStringLiteral("Ledger: %1").arg(shownLedger(job.ledger)), central);
    firmware->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    layout->addWidget(firmware);
    layout->addWidget(ledger);
    layout->addWidget(countsLabel_);
    startAll_->setAccessibleName(QStringLiteral("Start all"));
    layout->addWidget(startAll_, 0, Qt::AlignLeft);
    connect(startAll_, &QPushButton::clicked, this, &Board::startAll);

    // Tiles in rows of four, in the job's order: tile N answers key N.
    auto* grid = new QGridLayout;
    constexpr int PerRow = 4;
    for (int i = 0; i < job.links.size(); ++i) {
        // Runners are held by pointer so that the reference each tile keeps stays good while the
        // vector grows. All of them get the same stop_, so one store reaches every run.
        runners_.push_back(std::make_unique<TileRunner>(setup, i, stop_));
        auto* tile = new Tile(*runners_.back(), central);
        tiles_ << tile;
        // The link at index 5 sits in the second row, second column, and answers key 6.
        grid->addWidget(tile, i / PerRow, i % PerRow);
        connect(runners_.back().get(), &TileRunner::started, this, [this] {
            repaint_.start();
            editJob_->setEnabled(false);
        });
        // One such link is enough to keep the repaint timer going for the board's whole life.
        watching_ = watching_ || job.links[i].whenPlugged;
        connect(runners_.back().get(), &TileRunner::ended, this, &Board::tileEnded);
    }
    layout->addLayout(grid, 1);
    // The panel calls this opener from its reading thread, so it carries its own copies of the
    // ledger and series.
    day_ = new DayPanel([ledger = setup.ledger, series = job.series](
                            LedgerWait wait) { return openLedger(ledger, series, wait); },
                        central);
    layout->addWidget(day_);
    setCentralWidget(central);

    repaint_.setInterval(RepaintMs);
    connect(&repaint_, &QTimer::timeout, this, [this] {
        // Idle tiles are passed over unless their link waits for a printer, since that watch
        // changes without a run.
        for (Tile* tile : std::as_const(tiles_))
            if (tile->runner().running() || tile->runner().link().whenPlugged)
                tile->refresh();
    });
    if (watching_)
        repaint_.start();
    showCounts();
}

// stop_ is declared before runners_, so it is destroyed after them and stays readable while they
// shut down.
Board::~Board() {
    // The runs end before the runners that wait for them go.
    stop_ = true;
}

void Board::startAll() {
    for (const auto& runner : runners_)
        runner->startRun();
}

QStringList Board::runningTiles() const {
    QStringList names;
    for (const auto& runner : runners_)
        if (runner->running())
            names << runner->name();
    return names;
}

void Board::showCounts() {
    countsLabel_->setText(QStringLiteral("Since start: %1 loaded, %2 failed, %3 numbers used")
                              .arg(counts_.loaded)
                              .arg(counts_.failed)
                              .arg(counts_.numbers));
}

void Board::tileEnded(const TileVerdict& verdict) {
    counts_.add(verdict);
    showCounts();
    day_->refresh();
    // The edit command and the timer are shared by all tiles, so they change back only when the
    // last run has ended.
    if (runningTiles().isEmpty()) {
        editJob_->setEnabled(true);
        if (!watching_)
            repaint_.stop();
        // This comes back through closeEvent, which now finds nothing running and accepts.
        if (closing_)
            close();
    }
}

void Board::editJob() {
    QtFileDialog files(this);
    JobDialog dialog(
        setup_.job, jobFile_, files, [devices = setup_.devices] { return listPorts(devices); },
        this);
    if (dialog.exec() == QDialog::Accepted)
        emit jobSaved(dialog.path());
}

void Board::stopAndClose() {
    stop_ = true;
    // Tells tileEnded to finish the close; with no run going no ended signal would come, so the
    // window closes right here.
    closing_ = true;
    if (runningTiles().isEmpty())
        close();
}

void Board::closeEvent(QCloseEvent* event) {
    const QStringList running = runningTiles();
    if (running.isEmpty()) {
        event->accept();
        return;
    }
    // Refused for now whatever the answer, because the runs must first record their outcomes.
    event->ignore();
    // The stop is already under way, so a second try to close does not ask again.
    if (closing_)
        return;
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Printers are loading"),
        QStringLiteral("These printers are loading:\n%1\n\nStop them and close? Each outcome is "
                       "recorded in the ledger.")
            .arg(running.join(u'\n')),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Tiles may have ended while the question stood open; stopAndClose looks again and in that
    // case closes at once.
    if (answer == QMessageBox::Yes)
        stopAndClose();
}

void Board::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Key 3 starts the tile at index 2, and a digit beyond the last tile does nothing. Digits from
    // the number pad carry a keypad modifier and go on to the base class.
    if (key >= Qt::Key_1 && key <= Qt::Key_9 && event->modifiers() == Qt::NoModifier) {
        if (const int tile = key - Qt::Key_1; tile < tiles_.size())
            tiles_[tile]->runner().startRun();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The focus is usually on a control inside a tile, so the tile is found as that control's
        // ancestor.
        for (Tile* tile : std::as_const(tiles_))
            if (tile->isAncestorOf(QApplication::focusWidget()))
                tile->runner().startRun();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
