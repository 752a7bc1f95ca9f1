/*
 * Shows today's totals, a bar chart by hour and the latest events, all read from the ledger.
 * refresh starts a worker thread that opens and reads the ledger and leaves the result in
 * reading_; once the thread has finished, readingDone puts it on screen in the panel's own thread.
 * One reading runs at a time, and a request made meanwhile is kept in again_ and served
 * afterwards. reading_ needs no lock, because the panel looks at it only between readings.
 */
#include "desk/DayPanel.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

// Printers per hour, painted: 24 stacked bars need no chart library, and the package no Qt
// Charts beside it. The same figures are its accessible description, for a screen reader.
class HourChart : public QWidget {
public:
    HourChart() {
        setAccessibleName(QStringLiteral("Printers per hour"));
        setFocusPolicy(Qt::TabFocus);
        setMinimumSize(24 * 10, 110);
        setFigures({});
    }

    void setFigures(const std::array<HourCount, 24>& hours) {
        hours_ = hours;
        QStringList lines;
        // Hours without a printer get no line, so the spoken text stays short; hour 9 reads "09:00
        // to 10:00".
        for (int h = 0; h < 24; ++h)
            if (hours[h].stamped || hours[h].failed)
                lines << QStringLiteral("%1:00 to %2:00: %3 stamped, %4 failed")
                             .arg(h, 2, 10, QLatin1Char('0'))
                             .arg(h + 1, 2, 10, QLatin1Char('0'))
                             .arg(hours[h].stamped)
                             .arg(hours[h].failed);
        const QString text =
            lines.isEmpty() ? QStringLiteral("No printers today.") : lines.join(u'\n');
        setAccessibleDescription(text);
        setToolTip(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const int labels = metrics.height() + 2;
        // Leaves one line of text above the bars for the legend and one below for the hour
        // numbers.
        const QRect plot = rect().adjusted(2, labels, -2, -labels);
        // Starts at 1 so that a day without printers does not divide by zero below.
        int most = 1;
        for (const HourCount& hour : hours_)
            most = std::max(most, hour.stamped + hour.failed);
        // Kept as a fraction so that rounding does not add up: a plot 236 wide has slots of 9.83
        // pixels and hour 23 starts at 226, where whole slots of 9 would put it at 207.
        const double slot = plot.width() / 24.0;
        const QColor stampedColour(0x2e, 0x7d, 0x32);
        const QColor failedColour(0xc6, 0x28, 0x28);
        for (int h = 0; h < 24; ++h) {
            const int x = plot.left() + int(h * slot) + 1;
            const int width = std::max(1, int(slot) - 2);
            // Multiplied before dividing, as these are whole numbers: with a height of 80 and a
            // busiest hour of 8, 6 stamped give 60 and 2 failed give 20, which fills the plot.
            const int stamped = plot.height() * hours_[h].stamped / most;
            const int failed = plot.height() * hours_[h].failed / most;
            painter.fillRect(x, plot.bottom() - stamped, width, stamped, stampedColour);
            painter.fillRect(x, plot.bottom() - stamped - failed, width, failed, failedColour);
            if (h % 3 == 0)
                painter.drawText(x, height() - 2, QString::number(h));
        }
        painter.drawLine(plot.bottomLeft(), plot.bottomRight());
        // The colours are named in words, never left to speak alone.
        int x = 2;
        const auto legend = [&](const QString& text, const QColor& colour) {
            painter.setPen(colour);
            painter.drawText(x, metrics.ascent(), text);
            // Moves x past the word and two spaces, so the next call continues on the same line.
            x += metrics.horizontalAdvance(text + QStringLiteral("  "));
        };
        legend(QStringLiteral("Printers per hour:"), palette().color(QPalette::WindowText));
        legend(QStringLiteral("stamped"), stampedColour);
        legend(QStringLiteral("failed (on top)"), failedColour);
    }

private:
    std::array<HourCount, 24> hours_{};
};

namespace {
QLabel* figureLabel() {
    auto* label = new QLabel;
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set after the interaction flags, which choose a focus policy of their own.
    label->setFocusPolicy(Qt::TabFocus);
    return label;
}

void setFigure(QLabel* label, const QString& text) {
    label->setText(text);
    // The accessible name is kept equal to the text, so a screen reader reads the current figure.
    label->setAccessibleName(text);
}
} // namespace

DayPanel::DayPanel(LedgerOpener open, QWidget* parent) : QWidget(parent), open_(std::move(open)) {
    day_ = figureLabel();
    stamped_ = figureLabel();
    failed_ = figureLabel();
    unconfirmed_ = figureLabel();
    chart_ = new HourChart;
    latest_ = new QTreeWidget;
    latest_->setAccessibleName(QStringLiteral("Latest events"));
    latest_->setHeaderLabels({QStringLiteral("Number"), QStringLiteral("State"),
                              QStringLiteral("Time"), QStringLiteral("Station")});
    latest_->setRootIsDecorated(false);
    latest_->setSelectionMode(QAbstractItemView::SingleSelection);
    latest_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    status_ = new QLabel;
    status_->setAccessibleName(QStringLiteral("Ledger reading"));
    status_->setWordWrap(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(day_, 0, 0, 1, 3);
    layout->addWidget(stamped_, 1, 0);
    layout->addWidget(failed_, 1, 1);
    layout->addWidget(unconfirmed_, 1, 2);
    layout->addWidget(chart_, 2, 0, 1, 3);
    layout->addWidget(latest_, 3, 0, 1, 3);
    layout->addWidget(status_, 4, 0, 1, 3);
    setTabOrder(day_, stamped_);
    setTabOrder(stamped_, failed_);
    setTabOrder(failed_, unconfirmed_);
    setTabOrder(unconfirmed_, chart_);
    setTabOrder(chart_, latest_);

    showFigures({});
    // Comes after showFigures, which writes a "Read at" time into the same label though nothing
    // has been read yet.
    status_->setText(QStringLiteral("Reading the ledger..."));
    timer_ = new QTimer(this);
    timer_->setInterval(RefreshMilliseconds);
    connect(timer_, &QTimer::timeout, this, &DayPanel::refresh);
    timer_->start();
    // The first reading starts now instead of waiting out a timer interval.
    refresh();
}

DayPanel::~DayPanel() {
    if (!reader_)
        return;
    // The worker uses this panel's members, so it has to end before they go. stop_ reaches the
    // ledger through LedgerWait, and the thread object has no parent, so it is deleted here.
    stop_ = true;
    reader_->wait();
    delete reader_;
}

void DayPanel::refresh() {
    if (reader_) {
        // However many requests arrive during a reading, they lead to one more.
        again_ = true;
        return;
    }
    reader_ = QThread::create([this] {
        // Taken once, before the ledger is opened, so the figures and the date shown belong to the
        // same day even when the reading runs past midnight.
        const QDateTime now = QDateTime::currentDateTime();
        const std::unique_ptr<LedgerStore> store = open_(LedgerWait{&stop_, nullptr});
        const LedgerContents contents = store->read();
        reading_ = {dayFigures(contents, now.date(), now.timeZone(), LatestShown), now.date(),
                    contents.damaged.size(), contents.warnings, contents.error};
    });
    // The panel is the receiver, so the slot is queued to the panel's thread, where widgets may be
    // touched. Connected before the start so that a quick reading is not missed.
    connect(reader_, &QThread::finished, this, &DayPanel::readingDone);
    reader_->start();
}

void DayPanel::readingDone() {
    reader_->deleteLater();
    // Cleared before the refresh below, which would otherwise see a reading still running and only
    // set again_.
    reader_ = nullptr;
    // After a failed reading the last good figures stay on screen and only the status line
    // changes.
    if (reading_.error)
        status_->setText(
            QStringLiteral("The ledger could not be read: %1").arg(reading_.error->message));
    else
        showFigures(reading_);
    emit refreshed();
    // The request is cleared as it is read, so it starts one further reading and not an endless
    // chain.
    if (std::exchange(again_, false))
        refresh();
}

void DayPanel::showFigures(const Reading& reading) {
    const DayFigures& figures = reading.figures;
    // The date is invalid only in the blank figures the constructor shows before the first
    // reading.
    setFigure(day_, reading.day.isValid()
                        ? QStringLiteral("Today, %1").arg(QLocale().toString(reading.day))
                        : QStringLiteral("Today"));
    setFigure(stamped_, QStringLiteral("Stamped: %1").arg(figures.stamped));
    setFigure(failed_, QStringLiteral("Failed: %1").arg(figures.failed));
    setFigure(unconfirmed_,
              QStringLiteral("Reserved, never confirmed: %1").arg(figures.unconfirmed));
    chart_->setFigures(figures.hours);
    latest_->clear();
    for (const LedgerEntry& entry : figures.latest)
        latest_->addTopLevelItem(new QTreeWidgetItem(
            {entry.number, ledgerStateWord(entry.state),
             entry.time.toLocalTime().time().toString(QStringLiteral("HH:mm:ss")), entry.host}));
    // Both notes below are put in front, so the line reads: time of reading, damage if there is
    // some, then the ledger's warnings.
    QStringList notes = reading.warnings;
    if (reading.damaged)
        notes.prepend(QStringLiteral("Damaged parts of the ledger: %1. It hands out no number "
                                     "until a person mends them (vantello-cli ledger show).")
                          .arg(reading.damaged));
    notes.prepend(QStringLiteral("Read at %1.")
                      .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    status_->setText(notes.join(u' '));
}
