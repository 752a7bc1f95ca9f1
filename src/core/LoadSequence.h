// The program's main job: what START runs. Locks the window, reads the firmware file whole and
// checks it, opens the link, puts the printer into flash mode with CR and LP, sends the file's
// lines with progress, shows the load time once the printer has taken the last byte, hands
// over to the serial-number stage, and always closes and unlocks.
#pragma once

#include "core/CommandDisplay.h"
#include "core/CommandGuard.h"
#include "core/FirmwareSnapshot.h"
#include "core/LinkCore.h"
#include "core/LoadEvents.h"
#include "core/MessageService.h"
#include "core/Pacer.h"
#include "core/PointerService.h"

// Payload of one firmware line: its bytes, CR when CRCode is set, then LF.
QByteArray firmwareLinePayload(const QByteArray& line, bool addCR);

// Caption of LblLoadTime for a load of the given whole seconds: "Time:  1m 5sec." for 65.
QString loadTimeCaption(long long seconds);

// When START's serial-number stage follows the firmware stage: always, as the window's START
// does, or only after a load the printer took whole with no stop requested, so that a console
// never stamps a printer that holds part of its firmware.
enum class StampRule { AfterAnyLoad, AfterCompleteLoad };

// What START is asked for (in the window: as its controls stand when START is pressed).
struct StartRequest {
    QString serialNo;          // the number to stamp (TxtSerialNo)
    bool addSerialNo = false;  // stamp it after the load (ChkAddSerialNo)
    bool serialNoOnly = false; // the number without the firmware (MnuHelpLoadSN)
    // The firmware already read and checked (a run of several printers hands each the one
    // snapshot); none: START reads the file FirmwarePath names.
    const FirmwareSnapshot* firmware = nullptr;
};

// The serial-number stage that START runs after the firmware stage.
class SerialNoStage {
public:
    virtual ~SerialNoStage() = default;
    // serialNoOnly: no firmware stage ran before, so the printer is still in flash mode.
    virtual void Load_Serial_No(const QString& serialNo, bool serialNoOnly) = 0;
};

class LoadSequence {
public:
    // window: what the window shows of the command, or none for a run of several printers.
    LoadSequence(Shared& shared, Pacer& pacer, LinkCore& link, CommandGuard& guard,
                 MessageService& messages, PointerService& pointer, LoadEvents& events,
                 CommandDisplay* window, SerialNoStage& serialNoStage,
                 StampRule stampRule = StampRule::AfterAnyLoad)
        : shared_(shared), pacer_(pacer), link_(link), guard_(guard), messages_(messages),
          pointer_(pointer), events_(events), window_(window), serialNoStage_(serialNoStage),
          stampRule_(stampRule) {}

    // Runs START as requested (the window's START button, a printer of a run); does nothing
    // while another command runs.
    void start(const StartRequest& request);
    // Sends the lines of the firmware bytes read at START; addSerialNo: the stamp follows,
    // which shows its own 100%.
    void Load_Firmware(const QByteArray& firmware, bool addSerialNo);

private:
    bool replyCheckPasses();
    // PrBarSize and its caption.
    void showProgress(int percent, const QString& caption);
    void showLoadingFailed();
    bool stampFollows() const;
    void lockWindow();
    void unlockWindow();

    Shared& shared_;
    Pacer& pacer_;
    LinkCore& link_;
    CommandGuard& guard_;
    MessageService& messages_;
    PointerService& pointer_;
    LoadEvents& events_;
    CommandDisplay* window_;
    SerialNoStage& serialNoStage_;
    StampRule stampRule_;
};
