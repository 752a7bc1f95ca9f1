// One target's stand-in for the window's controls: it answers the serial-number questions for
// the command being run, passes the progress on to the console, and keeps what the engine
// reported of each stage for the target's record.
#pragma once

#include "cli/Console.h"
#include "core/LoadView.h"
#include "platform/Clock.h"

#include <QList>

#include <array>
#include <optional>

// What the engine reported of one stage.
struct StageReport {
    bool started = false;
    bool completed = false; // the printer took all of it, as the link confirmed
};

class ConsoleLoadView : public LoadView {
public:
    // serialNo: the number to stamp, or "" for none; stampOnly: the "Load only Serial No." path.
    ConsoleLoadView(Console& console, int target, Clock& clock, QString serialNo, bool stampOnly);

    void setStartEnabled(bool) override {}
    void setStartVisible(bool) override {}
    void setMenusEnabled(bool) override {}
    void setSerialNoControlsEnabled(bool) override {}
    void setLoadTimeVisible(bool) override {}
    void setLoadTimeCaption(const QString&) override {}
    void setNowLoadingVisible(bool) override {}
    void setProgressVisible(bool) override {}
    void setProgressCaption(const QString&) override {}
    void setProgressValue(int percent) override;
    bool addSerialNoTicked() const override { return !serialNo_.isEmpty(); }
    QString serialNoText() const override { return serialNo_; }
    // The console runs one number per target: the next one is the batch's business.
    void setSerialNoText(const QString&) override {}
    bool loadOnlySerialNoMarked() const override { return stampOnly_; }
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
    const QString serialNo_;
    const bool stampOnly_;
    TargetProgress progress_{QStringLiteral("starting")}; // until the first stage begins
    double firstLineAt_ = -1;
    qint64 linesAtReading_ = 0; // lines sent at the last clock reading
    std::array<StageReport, 3> stages_{};
    std::optional<QString> stamped_;
    QList<qint64> lineEnds_; // where each line sent ends in the link's bytes, ascending
};
