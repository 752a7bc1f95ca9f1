// The main-window controls that the load sequence and the serial-number stage change or read.
// The main window implements it; tests record it.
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
    virtual void setProgressValue(int percent) = 0;           // PrBarSize, 0..100
    virtual bool addSerialNoTicked() const = 0;               // ChkAddSerialNo
    virtual QString serialNoText() const = 0;                 // TxtSerialNo
    virtual void setSerialNoText(const QString& text) = 0;
    virtual bool loadOnlySerialNoMarked() const = 0; // MnuHelpLoadSN check mark
    // A firmware line has gone to the link. The window shows nothing for it; the console
    // counts the lines.
    virtual void firmwareLineSent() {}
};

// The serial-number stage that START runs after the firmware stage.
class SerialNoStage {
public:
    virtual ~SerialNoStage() = default;
    virtual void Load_Serial_No() = 0;
};
