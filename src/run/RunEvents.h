// What a run of several printers tells its front end as it goes: each printer's stage, progress
// and lines, the number it was stamped with, its verdict as it ends, and the run's warnings. The
// console's progress printer implements it; a window can show a tile per printer with it.
#pragma once

#include "core/LoadEvents.h"
#include "run/TargetResult.h"

#include <QString>

#include <optional>

// Where one printer's command stands.
struct PrinterProgress {
    std::optional<LoadStage> stage; // none until the first stage begins
    int percent = 0;
    qint64 lines = 0;       // firmware lines sent
    double lineSeconds = 0; // time since the first line went out
};

// Every call but runStarted and runEnded may come from any printer's thread; printer: the
// target's place in the job, from 0.
class RunEvents {
public:
    virtual ~RunEvents() = default;
    // On the thread that runs the batch, before the first printer starts and after the last
    // has ended.
    virtual void runStarted() = 0;
    virtual void runEnded() = 0;
    virtual void progressed(int printer, const PrinterProgress& progress) = 0;
    // The serial-number image went out; taken: the printer took all of it.
    virtual void serialNoSent(int printer, const QString& number, bool taken) = 0;
    virtual void printerEnded(int printer, const TargetResult& result) = 0;
    // Something the technician should know that does not end the run.
    virtual void warning(const QString& text) = 0;
};
