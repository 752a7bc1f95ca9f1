// The NV clear commands of Set > F.M. Clear: erase the printer's NV bit image or NV user
// memory with one flash-mode command, then have it print a short confirmation.
#pragma once

#include "core/CommandDisplay.h"
#include "core/CommandGuard.h"
#include "core/LinkCore.h"
#include "core/LoadEvents.h"
#include "core/Pacer.h"
#include "core/PointerService.h"

// The confirmation printout: the bytes of the prefix (given in hex), the text, five line feeds.
QByteArray nvPrintoutPayload(const QString& prefix, const QString& text);

class NvClear {
public:
    NvClear(Shared& shared, Pacer& pacer, LinkCore& link, CommandGuard& guard,
            PointerService& pointer, LoadEvents& events, CommandDisplay* window)
        : shared_(shared), pacer_(pacer), link_(link), guard_(guard), pointer_(pointer),
          events_(events), window_(window) {}

    // "NV &Bit Image" (MnuSetFMClearNVBI) and "NV &User" (MnuSetFMClearNVUser).
    void MnuSetFMClearNVBI_Click();
    void MnuSetFMClearNVUser_Click();

    // Opens the link, sends the command, waits 5000 ms and, when the printer is ready, sends
    // the printout and waits until the printer has taken it; always closes. A call while another
    // command runs is refused: its waits leave the link open and half used.
    void Clear_NV_Area(const QString& code, const QString& prefix, const QString& text);

private:
    Shared& shared_;
    Pacer& pacer_;
    LinkCore& link_;
    CommandGuard& guard_;
    PointerService& pointer_;
    LoadEvents& events_;
    CommandDisplay* window_; // none for the console loader
};
