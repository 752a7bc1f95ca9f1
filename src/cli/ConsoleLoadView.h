// One target's stand-in for the window's controls: it answers the serial-number questions
// for the command being run and passes the progress on to the console.
#pragma once

#include "cli/Console.h"
#include "core/LoadView.h"
#include "platform/Clock.h"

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
    void setNowLoadingVisible(bool on) override;
    void setProgressVisible(bool) override {}
    void setProgressCaption(const QString& text) override;
    void setProgressValue(int percent) override;
    bool addSerialNoTicked() const override { return !serialNo_.isEmpty(); }
    QString serialNoText() const override { return serialNo_; }
    void setSerialNoText(const QString& text) override;
    bool loadOnlySerialNoMarked() const override { return stampOnly_; }
    void firmwareLineSent() override;

    // Shows a stage of its own, for commands without the load's progress.
    void showStage(const QString& stage);

    qint64 linesSent() const { return progress_.lines; }
    // True once the serial-number stage has sent its image and moved on to the next number.
    bool stampDone() const { return stampDone_; }

private:
    void report() { console_.update(target_, progress_); }

    Console& console_;
    const int target_;
    Clock& clock_;
    const QString serialNo_;
    const bool stampOnly_;
    TargetProgress progress_;
    double firstLineAt_ = -1;
    qint64 linesAtReading_ = 0; // lines sent at the last clock reading
    bool stampDone_ = false;
};
