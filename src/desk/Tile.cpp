/*
 * Shows one runner's view in labels, a progress bar and a verdict, and passes the Start click to
 * it. The tile keeps no run state: refresh() and showVerdict() each take a new view from the
 * runner. The verdict is drawn apart from the rest, only when a run starts or ends, so that
 * repeated refreshes do not announce it again.
 */
#include "desk/Tile.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

Tile::Tile(TileRunner& runner, QWidget* parent)
    : QGroupBox(runner.name(), parent), runner_(runner), plug_(new QLabel(this)),
      state_(new QLabel(this)), progress_(new QProgressBar(this)), time_(new QLabel(this)),
      notes_(new QLabel(this)), verdict_(new QLabel(this)),
      start_(new QPushButton(QStringLiteral("&Start"), this)) {
    setAccessibleName(runner.name());
    state_->setAccessibleDescription(QStringLiteral("State"));
    progress_->setAccessibleName(QStringLiteral("Load progress"));
    progress_->setRange(0, 100);
    time_->setAccessibleDescription(QStringLiteral("Time of the run"));
    state_->setWordWrap(true);
    notes_->setWordWrap(true);
    notes_->setAccessibleDescription(QStringLiteral("Notes"));
    verdict_->setAlignment(Qt::AlignCenter);
    QFont large = verdict_->font();
    // Three times the normal size: a 10 point font gives a 30 point verdict.
    large.setPointSizeF(large.pointSizeF() * 3);
    large.setBold(true);
    verdict_->setFont(large);
    // Room for the word and the number, so the tile keeps its size from run to run.
    verdict_->setMinimumHeight(QFontMetrics(large).height() * 2 + 8);
    start_->setAccessibleName(QStringLiteral("Start %1").arg(runner.name()));

    auto* layout = new QVBoxLayout(this);
    plug_->setWordWrap(true);
    // Decided once, from the link as it is when the tile is made; refresh() changes only the text.
    plug_->setVisible(runner.link().whenPlugged);
    layout->addWidget(plug_);
    layout->addWidget(state_);
    layout->addWidget(progress_);
    layout->addWidget(time_);
    layout->addWidget(notes_);
    layout->addWidget(verdict_);
    layout->addWidget(start_);

    connect(start_, &QPushButton::clicked, &runner_, &TileRunner::startRun);
    connect(&runner_, &TileRunner::started, this, [this] {
        showVerdict();
        refresh();
    });
    // The state line is brought up to date first, so a failure's message is already on the tile
    // when the verdict is announced.
    connect(&runner_, &TileRunner::ended, this, [this] {
        refresh();
        showVerdict();
    });
    refresh();
}

void Tile::refresh() {
    const TileView view = runner_.view();
    plug_->setText(QStringLiteral("Start when plugged in: ") + view.plug);
    state_->setText(view.state);
    progress_->setValue(view.percent);
    time_->setText(QStringLiteral("%1 s").arg(view.seconds, 0, 'f', 1));
    notes_->setText(view.notes);
    notes_->setVisible(!view.notes.isEmpty());
    // Follows the runner itself, so Start is also disabled during a run that did not begin with
    // this button.
    start_->setEnabled(!runner_.running());
}

// The verdict stays until the next run begins; never colour alone: the words say it. A failure's
// message is in the state's line above, in type that fits it.
void Tile::showVerdict() {
    const TileView view = runner_.view();
    const bool ok = view.ok;
    verdict_->setText(ok ? view.verdict + u'\n' + view.detail : view.verdict);
    // The name carries the detail for a failure too, which the label leaves out. simplified()
    // turns line breaks into spaces and drops the space left by an empty detail.
    verdict_->setAccessibleName(QStringLiteral("Verdict: %1")
                                    .arg(view.verdict.isEmpty()
                                             ? QStringLiteral("none yet")
                                             : (view.verdict + u' ' + view.detail).simplified()));
    // Screen readers announce the new verdict.
    QAccessibleEvent changed(verdict_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    // An empty verdict is tested first, so a tile without a result has no colour instead of the
    // red of a failure.
    verdict_->setStyleSheet(view.verdict.isEmpty() ? QString()
                            : ok ? QStringLiteral("color: white; background: #1b7a2e;")
                                 : QStringLiteral("color: white; background: #b3261e;"));
}
