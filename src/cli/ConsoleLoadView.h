// What one target's printer command reports as it runs: the progress goes on to the console,
// and what the engine reported of each stage is kept for the target's record.
#pragma once

#include "cli/Console.h"
#include "core/LoadEvents.h"
#include "platform/Clock.h"

#include <QList>

#include <array>
#include <optional>

// What the engine reported of one stage.
struct StageReport {
    bool started = false;
    bool completed = false; // the printer took all of it, as the link confirmed
};

class ConsoleLoadView : public LoadEvents {
public:
    ConsoleLoadView(Console& console, int target, Clock& clock);

    void progressChanged(int percent) override;
    // A file that fails the check reaches a target only when --force was given.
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
    void report() { console_.update(target_, progress_); }

    Console& console_;
    const int target_;
    Clock& clock_;
    TargetProgress progress_{QStringLiteral("starting")}; // until the first stage begins
    double firstLineAt_ = -1;
    qint64 linesAtReading_ = 0; // lines sent at the last clock reading
    std::array<StageReport, 3> stages_{};
    std::optional<QString> stamped_;
    QList<qint64> lineEnds_; // where each line sent ends in the link's bytes, ascending
};
