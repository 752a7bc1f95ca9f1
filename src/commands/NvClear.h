// The NV clear commands of Set > F.M. Clear: erase the printer's NV bit image or NV user
// memory with one flash-mode command, then have it print a short confirmation.
#pragma once

#include "core/LinkCore.h"
#include "core/LoadView.h"
#include "platform/PointerService.h"

// The confirmation printout: the prefix, the text's hex form, five line feeds.
QString nvPrintoutPayload(const QString& prefix, const QString& text);

class NvClear {
public:
    NvClear(LinkCore& link, PointerService& pointer, LoadView& view)
        : link_(link), pointer_(pointer), view_(view) {}

    // "NV &Bit Image" (MnuSetFMClearNVBI) and "NV &User" (MnuSetFMClearNVUser).
    void MnuSetFMClearNVBI_Click();
    void MnuSetFMClearNVUser_Click();

    // Opens the link, sends the command, waits 5000 ms and, when the printer is ready, sends
    // the printout; always closes. A call while a clear command is already running is
    // refused: its wait leaves the link open and half used.
    void Clear_NV_Area(const QString& code, const QString& prefix, const QString& text);

    // True from the start of a clear command to its end, waits included. The main window
    // refuses START and its close box meanwhile.
    bool isRunning() const { return running_; }

private:
    LinkCore& link_;
    PointerService& pointer_;
    LoadView& view_;
    bool running_ = false;
};
