// Firmware file selection: File > Open and the career entries pick the file START sends,
// check its size (39,000 to 1,289,099 bytes), set FirmwarePath and BlockSize and keep the
// career list; a file that cannot be used is refused with a message and leaves none selected.
#pragma once

#include "core/FileDialog.h"
#include "core/FirmwareCheck.h"
#include "core/MessageService.h"
#include "core/RunState.h"
#include "settings/CareerList.h"

#include <QString>

#include <cstdint>

// The main-window controls a selection changes, besides the career menu entries. The names
// of the shared ones match LoadView, so one implementation in the main window serves both.
class FirmwareView : public CareerView {
public:
    virtual void setFileName(const QString& text) = 0;    // LblFileName
    virtual void setFileSize(const QString& text) = 0;    // LblFileSize
    virtual void setFileSizeVisible(bool on) = 0;         // LblFileSize
    virtual void setStartEnabled(bool on) = 0;            // CmdStart
    virtual void setSerialNoControlsEnabled(bool on) = 0; // ChkAddSerialNo, TxtSerialNo
};

// Progress block of a file of `length` bytes: length / 100 + 110.
int64_t blockSizeOf(int64_t length);

// Caption of LblFileSize: a blank, the length in whole kilobytes (of 1000) and "Kbytes".
QString fileSizeCaption(int64_t length);

class FirmwareSelection {
public:
    FirmwareSelection(RunState& state, FirmwareView& view, MessageService& messages,
                      FileDialog& dialog)
        : state_(state), view_(view), messages_(messages), dialog_(dialog) {}

    // File > Open ...
    void MnuFileOpen_Click();
    // Career entry MnuFileCar (index), index 0 to 4: selects CareerFile entry index + 1.
    void MnuFileCar_Click(int index);

private:
    void commonSteps();
    void refuse();

    RunState& state_;
    FirmwareView& view_;
    MessageService& messages_;
    FileDialog& dialog_;
};
