// The main-window controls that the printer commands lock, show and caption while they run.
// Only the window has them: the console loader runs the same commands without.
#pragma once

#include <QString>

class LoadView {
public:
    virtual ~LoadView() = default;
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
};
