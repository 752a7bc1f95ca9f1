// What one target's printer command reports as it runs: its progress goes on to the run's
// events, and what the engine reported of each stage is kept for the target's verdict.
#pragma once

#include "core/LoadEvents.h"
#include "platform/Clock.h"
#include "run/RunEvents.h"

#include <QList>

#include <array>
#include <optional>

// What the engine reported of one stage.
struct StageReport {
    bool started = false;
    bool completed = false; // the printer took all of it, as the link confirmed
};

class TargetEvents : public LoadEvents {
public:
    TargetEvents(RunEvents& events, int target, Clock& clock);

    void progressChanged(int percent) override;
    // A file that fails the check reaches a target only when it is forced.
    bool loadDespiteCheck(const FirmwareProblem&) override { return true; }
    void stageStarted(LoadStage stage) override;
    void stageEnded(LoadStage stage, bool completed) override;
    void serialNoSent(const QString& number, bool taken) override;
    void firmwareLineSent(qint64 linkBytes) override;

    const StageReport& stage(LoadStage stage) const { return stages_[int(stage)]; }
    // The number whose image the printer took, upper-cased as it was sent; none if it did not.
    const std::optional<QString>& stampedNumber() const { return stamped_; }
    // Firmware lines that lie wholly within the first confirmedBytes bytes of the link.
    qint64 linesWithin(qint64 confirmedBytes) const;

private:
    void report() { events_.progressed(target_, progress_); }

    RunEvents& events_;
    const int target_;
    Clock& clock_;
    PrinterProgress progress_;
    double firstLineAt_ = -1;
    qint64 linesAtReading_ = 0; // lines sent at the last clock reading
    std::array<StageReport, 3> stages_{};
    std::optional<QString> stamped_;
    QList<qint64> lineEnds_; // where each line sent ends in the link's bytes, ascending
};
