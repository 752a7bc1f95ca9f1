// The program's main job: what START runs. Locks the window, opens the link, puts the printer
// into flash mode with CR and LP, sends the firmware file line by line with progress, shows
// the load time, hands over to the serial-number stage, and always closes and unlocks.
#pragma once

#include "core/CommandGuard.h"
#include "core/LinkCore.h"
#include "core/LoadView.h"
#include "core/Pacer.h"
#include "platform/MessageService.h"
#include "platform/PointerService.h"

// Payload of one firmware line: its hex form, "0D" when CRCode is set, then "0A".
QString firmwareLinePayload(const QString& line, bool addCR);

// Caption of LblLoadTime for a load of the given whole seconds: "Time:  1m 5sec." for 65.
QString loadTimeCaption(long long seconds);

class LoadSequence {
public:
    LoadSequence(Shared& shared, Pacer& pacer, LinkCore& link, CommandGuard& guard,
                 MessageService& messages, PointerService& pointer, LoadView& view)
        : shared_(shared), pacer_(pacer), link_(link), guard_(guard), messages_(messages),
          pointer_(pointer), view_(view) {}

    void setSerialNoStage(SerialNoStage* stage) { serialNoStage_ = stage; }

    // The Click handler of CmdStart; does nothing while another command runs.
    void CmdStart_Click();
    void Load_Firmware();

private:
    bool replyCheckPasses();
    // Characters of the serial number without the blanks at its ends.
    int serialNoLength() const;
    // Opens the firmware file as a check, unless only the serial number is loaded; a file
    // that does not open fails the load with its message.
    bool firmwareOpens();
    void showLoadingFailed();
    void lockWindow();
    void unlockWindow();

    Shared& shared_;
    Pacer& pacer_;
    LinkCore& link_;
    CommandGuard& guard_;
    MessageService& messages_;
    PointerService& pointer_;
    LoadView& view_;
    SerialNoStage* serialNoStage_ = nullptr;
};
