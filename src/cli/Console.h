// The console that every target of a run reports to: on a terminal one progress line per
// target (percentage, lines sent, rate, time left), redrawn in place ten times a second while
// the run goes; otherwise plain log lines at each stage and every tenth of the load. Safe to
// call from any target's thread, and it never waits for its reader: progress that the reader
// cannot take is left out.
#pragma once

#include "platform/TextOutput.h"
#include "run/RunEvents.h"
#include "run/TargetResult.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QTimer>

struct TargetProgress {
    QString stage; // "starting", "loading", "stamping", "clearing NV"
    int percent = 0;
    qint64 lines = 0;
    double lineSeconds = 0; // time since the first line went out
};

class Console : public RunEvents {
public:
    // totalLines: the firmware file's lines, for the rate and the time left (0: no file).
    Console(TextOutput& err, bool terminal, const QStringList& targets, qint64 totalLines);

    bool terminal() const { return terminal_; }

    void runStarted() override;
    void runEnded() override;
    void progressed(int printer, const PrinterProgress& progress) override;
    void serialNoSent(int, const QString&, bool) override {} // the result line says it
    void printerEnded(int printer, const TargetResult& result) override { finish(printer, result); }
    void warning(const QString& text) override { note(QStringLiteral("warning: ") + text); }

    void update(int target, const TargetProgress& progress);
    void finish(int target, const TargetResult& result);
    // A line for the whole batch; on a terminal it goes above the progress lines.
    void note(const QString& line);
    // Redraws the progress lines on a terminal; the run's timer paces it. The last drawing,
    // with the results, is kept.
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
    QTimer redrawTimer_;      // on the thread that runs the batch
};

// The one line that tells how a target's run ended.
QString resultLine(const TargetResult& result);
