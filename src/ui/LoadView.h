// The main-window controls that the printer commands lock, show and caption while they run,
// and how each thing a command shows maps onto them.
#pragma once

#include "core/CommandDisplay.h"

#include <QString>

class LoadView : public CommandDisplay {
public:
    virtual void setStartEnabled(bool on) = 0;            // CmdStart
    virtual void setStartVisible(bool on) = 0;            // CmdStart
    virtual void setMenusEnabled(bool on) = 0;            // MnuFile, MnuSet, MnuHelp
    virtual void setSerialNoControlsEnabled(bool on) = 0; // ChkAddSerialNo, TxtSerialNo
    virtual void setLoadTimeVisible(bool on) = 0;         // LblLoadTime
    virtual void setLoadTimeCaption(const QString& text) = 0;
    virtual void setNowLoadingVisible(bool on) = 0;           // LblNowLoading
    virtual void setProgressVisible(bool on) = 0;             // LblProgress and PrBarSize
    virtual void setProgressCaption(const QString& text) = 0; // LblProgress
    virtual void setSerialNoText(const QString& text) = 0;    // TxtSerialNo

    void commandStarted() final {
        setStartEnabled(false);
        setMenusEnabled(false);
        setLoadTimeVisible(false);
        setLoadTimeCaption(QString());
        setSerialNoControlsEnabled(false);
    }
    void commandEnded() final {
        setStartEnabled(true);
        setNowLoadingVisible(false);
        setProgressVisible(false);
        setMenusEnabled(true);
        setStartVisible(true);
        setLoadTimeVisible(true);
        setSerialNoControlsEnabled(true);
    }
    void loadShown() final {
        setStartVisible(false);
        setNowLoadingVisible(true);
        setProgressVisible(true);
    }
    void showProgressText(const QString& text) final { setProgressCaption(text); }
    void showLoadTime(const QString& text) final { setLoadTimeCaption(text); }
    void hideLoadTime() final { setLoadTimeVisible(false); }
    void showNextSerialNo(const QString& number) final { setSerialNoText(number); }
};
