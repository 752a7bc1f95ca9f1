// The window's controls and the load's events in one: records the state of each control the
// load sequence touches, and a timed log of captions, stages and the check's question.
#pragma once

#include "FakeClock.h"
#include "core/LoadEvents.h"
#include "core/LoadSequence.h"
#include "ui/LoadView.h"

#include <QStringList>

class FakeLoadView : public LoadView, public LoadEvents {
public:
    explicit FakeLoadView(FakeClock* clock = nullptr) : clock_(clock) {}

    void setStartEnabled(bool on) override { startEnabled = on; }
    void setStartVisible(bool on) override { startVisible = on; }
    void setMenusEnabled(bool on) override { menusEnabled = on; }
    void setSerialNoControlsEnabled(bool on) override { serialNoEnabled = on; }
    void setLoadTimeVisible(bool on) override { loadTimeVisible = on; }
    void setLoadTimeCaption(const QString& text) override {
        loadTime = text;
        log("time", text);
    }
    void setNowLoadingVisible(bool on) override { nowLoadingVisible = on; }
    void setProgressVisible(bool on) override { progressVisible = on; }
    void setProgressCaption(const QString& text) override {
        progressCaption = text;
        captions << text;
        log("progress", text);
    }
    void progressChanged(int percent) override { progressValue = percent; }
    void setSerialNoText(const QString& text) override { serialNo = text; }
    // START as the window asks for it with these controls.
    StartRequest start() const { return {serialNo, addSerialNo, loadOnlySerialNo}; }
    bool loadDespiteCheck(const FirmwareProblem& first) override {
        log("check", first.placed());
        return loadDespiteProblems;
    }
    void stageStarted(LoadStage stage) override { log("started", stageName(stage)); }
    void stageEnded(LoadStage stage, bool completed) override {
        log(completed ? "completed" : "incomplete", stageName(stage));
    }
    void serialNoSent(const QString& number, bool taken) override {
        log(taken ? "stamped" : "stamp not taken", number);
    }
    void firmwareLineSent(qint64) override {}

    static QString stageName(LoadStage stage) {
        return stage == LoadStage::Firmware   ? "firmware"
               : stage == LoadStage::SerialNo ? "serial no."
                                              : "NV clear";
    }

    // "what@ms" entries, ms on the fake clock relative to `origin`.
    void log(const QString& what, const QString& text) {
        events << QStringLiteral("%1=%2@%3")
                      .arg(what, text)
                      .arg(clock_ ? qRound64((clock_->now() - origin) * 1000) : 0);
    }

    bool startEnabled = true, startVisible = true, menusEnabled = true, serialNoEnabled = true;
    bool loadTimeVisible = true, nowLoadingVisible = false, progressVisible = false;
    QString loadTime, progressCaption, serialNo = "0000000";
    QStringList captions, events;
    int progressValue = 0;
    bool addSerialNo = false, loadOnlySerialNo = false;
    bool loadDespiteProblems = true; // the answer to a file that fails the check
    double origin = 0;

private:
    FakeClock* clock_;
};
