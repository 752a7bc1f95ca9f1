// The program's main job: what START runs. Locks the window, reads the firmware file whole and
// checks it, opens the link, puts the printer into flash mode with CR and LP, sends the file's
// lines with progress, shows the load time once the printer has taken the last byte, hands
// over to the serial-number stage, and always closes and unlocks.
#pragma once

#include "core/CommandGuard.h"
#include "core/FirmwareSnapshot.h"
#include "core/LinkCore.h"
#include "core/LoadEvents.h"
#include "core/LoadView.h"
#include "core/Pacer.h"
#include "platform/MessageService.h"
#include "platform/PointerService.h"

#include <functional>

// Payload of one firmware line: its bytes, CR when CRCode is set, then LF.
QByteArray firmwareLinePayload(const QByteArray& line, bool addCR);

// Caption of LblLoadTime for a load of the given whole seconds: "Time:  1m 5sec." for 65.
QString loadTimeCaption(long long seconds);

// When START's serial-number stage follows the firmware stage: always, as the window's START
// does, or only after a load the printer took whole with no stop requested, so that a console
// never stamps a printer that holds part of its firmware.
enum class StampRule { AfterAnyLoad, AfterCompleteLoad };

// Where START takes the firmware file from: given FirmwarePath, the snapshot of the file.
using FirmwareSource = std::function<FirmwareSnapshot(const QString& path)>;

// What START is asked for, as the window's controls stand when it is clicked.
struct StartRequest {
    QString serialNo;          // TxtSerialNo: the number to stamp
    bool addSerialNo = false;  // ChkAddSerialNo
    bool serialNoOnly = false; // MnuHelpLoadSN: the number without the firmware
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
    // window: the main window's controls, or none for the console loader.
    LoadSequence(Shared& shared, Pacer& pacer, LinkCore& link, CommandGuard& guard,
                 MessageService& messages, PointerService& pointer, LoadEvents& events,
                 LoadView* window, SerialNoStage& serialNoStage,
                 StampRule stampRule = StampRule::AfterAnyLoad)
        : shared_(shared), pacer_(pacer), link_(link), guard_(guard), messages_(messages),
          pointer_(pointer), events_(events), window_(window), serialNoStage_(serialNoStage),
          stampRule_(stampRule) {}

    // By default START reads the file itself; the console loader hands every printer of a
    // batch the one snapshot it has checked.
    void setFirmwareSource(FirmwareSource source) { source_ = std::move(source); }

    // The Click handler of CmdStart; does nothing while another command runs.
    void CmdStart_Click(const StartRequest& request);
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
    LoadView* window_;
    SerialNoStage& serialNoStage_;
    StampRule stampRule_;
    FirmwareSource source_ = readFirmwareSnapshot;
};
