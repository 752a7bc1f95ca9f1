// The main-window controls that the load sequence and the serial-number stage change or read,
// and the stages of a printer command as they begin and end. The main window implements it;
// the console loader reports from it; tests record it.
#pragma once

#include "core/FirmwareCheck.h"

#include <QString>

// The stages of the printer commands: the firmware lines, the serial-number stamp, an NV clear.
enum class LoadStage { Firmware, SerialNo, NvClear };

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

    // START found that the firmware file fails the check (first: its first problem): true to
    // load it all the same. Asked before the link is opened.
    virtual bool loadDespiteCheck(const FirmwareProblem& first) = 0;
    // A stage begins, or ends; completed: the printer took all of it (every firmware line, the
    // whole stamp image, the NV command and its printout), as the link confirmed.
    virtual void stageStarted(LoadStage stage) = 0;
    virtual void stageEnded(LoadStage stage, bool completed) = 0;
    // The serial-number stage has sent the image of `number`, upper-cased as the image carries
    // it; taken: the link confirmed that the printer took the whole image.
    virtual void serialNoSent(const QString& number, bool taken) = 0;
    // A firmware line has gone to the link; linkBytes: where it ends in the bytes dispatched
    // since the link opened (see LinkCore::dispatchedBytes).
    virtual void firmwareLineSent(qint64 linkBytes) = 0;
};

// The serial-number stage that START runs after the firmware stage.
class SerialNoStage {
public:
    virtual ~SerialNoStage() = default;
    virtual void Load_Serial_No() = 0;
};
