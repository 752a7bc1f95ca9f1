// The console that every target of a batch reports to: on a terminal one progress line per
// target (percentage, lines sent, rate, time left), redrawn in place; otherwise plain log
// lines at each stage and every tenth of the load. Safe to call from any target's thread, and
// it never waits for its reader: progress that the reader cannot take is left out.
#pragma once

#include "platform/TextOutput.h"
#include "run/TargetResult.h"

#include <QList>
#include <QMutex>
#include <QString>

struct TargetProgress {
    QString stage; // "starting", "loading", "stamping", "clearing NV"
    int percent = 0;
    qint64 lines = 0;
    double lineSeconds = 0; // time since the first line went out
};

class Console {
public:
    // totalLines: the firmware file's lines, for the rate and the time left (0: no file).
    Console(TextOutput& err, bool terminal, const QStringList& targets, qint64 totalLines);

    bool terminal() const { return terminal_; }

    void update(int target, const TargetProgress& progress);
    void finish(int target, const TargetResult& result);
    // A line for the whole batch; on a terminal it goes above the progress lines.
    void note(const QString& line);
    // Redraws the progress lines on a terminal; the caller paces it. The last drawing, with
    // the results, is kept.
    void redraw(TextKind kind = TextKind::Droppable);

private:
    struct Row {
        QString name;
        TargetProgress progress;
        QString finished; // the result line, once there is one
    };

    QString progressText(const Row& row) const;
    void drawLocked(TextKind kind);

    QMutex mutex_;
    TextOutput& err_;
    const bool terminal_;
    const qint64 totalLines_;
    QList<Row> rows_;
    qsizetype drawnRows_ = 0; // rows of the last drawing the output took
};

// The one line that tells how a target's run ended.
QString resultLine(const TargetResult& result);
