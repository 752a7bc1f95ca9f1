/*
 * Keeps one row per target and turns it into text in two ways. On a terminal, progress and results
 * only change the rows, and a timer draws them all together; in a plain log, update and finish
 * write lines themselves and the timer is never started. Engine progress comes in through
 * progressed, which reduces it to the fields of a row and calls update. One mutex guards the rows
 * and the count of drawn rows; it is held while writing, so lines from several threads do not mix.
 */
#include "cli/Console.h"

#include <cmath>

namespace {
constexpr int RedrawMs = 100;

QString stageText(const std::optional<LoadStage>& stage) {
    if (!stage)
        return QStringLiteral("starting");
    switch (*stage) {
    case LoadStage::Firmware:
        return QStringLiteral("loading");
    case LoadStage::SerialNo:
        return QStringLiteral("stamping");
    case LoadStage::NvClear:
        return QStringLiteral("clearing NV");
    }
    return {};
}

// Minutes and two-digit seconds, rounded to the whole second first: 125.4 gives 2:05. Hours are
// not split off, so 3725 gives 62:05.
QString duration(double seconds) {
    const auto whole = static_cast<qint64>(std::llround(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

QString resultLine(const TargetResult& result) {
    QString line = result.target + QStringLiteral(": ") + outcomeWord(result.outcome);
    // The message is copied because replace edits in place; each CR LF becomes a space, to keep
    // the result on one line.
    if (!result.message.isEmpty())
        line += QStringLiteral(": ") + QString(result.message).replace(QStringLiteral("\r\n"), " ");
    line += QStringLiteral(" (%1 lines, %2 bytes sent in %3 s")
                .arg(result.linesSent)
                .arg(result.bytesSent)
                .arg(result.seconds, 0, 'f', 1);
    if (result.serialNo)
        line += QStringLiteral(", serial no. ") + *result.serialNo;
    return line + u')';
}

Console::Console(TextOutput& err, bool terminal, const QStringList& targets, qint64 totalLines)
    : err_(err), terminal_(terminal), totalLines_(totalLines) {
    for (const QString& name : targets)
        rows_.append({name, {QStringLiteral("starting")}, {}});
    redrawTimer_.callOnTimeout([this] { redraw(); });
}

QString Console::progressText(const Row& row) const {
    if (!row.finished.isEmpty())
        return row.finished;
    const TargetProgress& p = row.progress;
    QString text =
        row.name + QStringLiteral(": ") + p.stage + QStringLiteral(" %1%").arg(p.percent, 3);
    if (p.lines == 0)
        return text;
    text += QStringLiteral(", %1 lines").arg(p.lines);
    // With 1000 lines in total and 400 sent in 20 s, the rate is 20 lines/s and the other 600 take
    // 0:30. The checks keep both divisors above zero.
    if (p.lineSeconds > 0) {
        const double rate = p.lines / p.lineSeconds;
        text += QStringLiteral(", %1 lines/s").arg(rate, 0, 'f', 0);
        if (totalLines_ > p.lines)
            text += QStringLiteral(", %1 left").arg(duration((totalLines_ - p.lines) / rate));
    }
    return text;
}

void Console::runStarted() {
    if (terminal_)
        redrawTimer_.start(RedrawMs);
}

void Console::runEnded() {
    redrawTimer_.stop();
    redraw(TextKind::Kept);
}

void Console::progressed(int printer, const PrinterProgress& progress) {
    update(printer,
           {stageText(progress.stage), progress.percent, progress.lines, progress.lineSeconds});
}

void Console::update(int target, const TargetProgress& progress) {
    QMutexLocker lock(&mutex_);
    Row& row = rows_[target];
    const TargetProgress before = row.progress;
    row.progress = progress;
    // The row is stored either way; on a terminal the next timed redraw shows it.
    if (terminal_)
        return;
    // Plain log: a line at each new stage and at each tenth of the load.
    if (progress.stage != before.stage || progress.percent / 10 != before.percent / 10)
        err_.write(progressText(row) + u'\n', TextKind::Droppable);
}

void Console::finish(int target, const TargetResult& result) {
    QMutexLocker lock(&mutex_);
    rows_[target].finished = resultLine(result);
    if (!terminal_)
        err_.write(rows_[target].finished + u'\n', TextKind::Kept);
}

void Console::note(const QString& line) {
    QMutexLocker lock(&mutex_);
    if (!terminal_) {
        err_.write(line + u'\n', TextKind::Kept);
        return;
    }
    // The line goes where the progress lines were; they follow it.
    QString text = line + u'\n';
    if (drawnRows_ > 0)
        text.prepend(QStringLiteral("\x1b[%1A\r\x1b[J").arg(drawnRows_));
    // The old drawing is erased, so the next one must not move up, or it would overwrite the note.
    drawnRows_ = 0;
    err_.write(text, TextKind::Kept);
    // Not redraw: the mutex is already held here, and a QMutex cannot be locked twice by one
    // thread.
    drawLocked(TextKind::Kept);
}

void Console::redraw(TextKind kind) {
    QMutexLocker lock(&mutex_);
    if (terminal_)
        drawLocked(kind);
}

void Console::drawLocked(TextKind kind) {
    // Each drawing moves up over the last one the output took, so a drawing left out does not
    // disturb the next.
    QString text;
    if (drawnRows_ > 0)
        text = QStringLiteral("\x1b[%1A").arg(drawnRows_);
    for (const Row& row : rows_)
        text += QStringLiteral("\r\x1b[K") + progressText(row) + u'\n';
    if (err_.write(text, kind))
        drawnRows_ = rows_.size();
}
