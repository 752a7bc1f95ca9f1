// What a printer command tells its front end as it runs: the stages as they begin and end, the
// lines and the stamp the link took, the progress, and the one question about a file that
// fails the check. The window and the console loader both implement it; tests record it.
#pragma once

#include "core/FirmwareCheck.h"

#include <QString>

// The stages of the printer commands: the firmware lines, the serial-number stamp, an NV clear.
enum class LoadStage { Firmware, SerialNo, NvClear };

class LoadEvents {
public:
    virtual ~LoadEvents() = default;
    // START found that the firmware file fails the check (first: its first problem): true to
    // load it all the same. Asked before the link is opened.
    virtual bool loadDespiteCheck(const FirmwareProblem& first) = 0;
    // A stage begins, or ends; completed: the printer took all of it (every firmware line, the
    // whole stamp image, the NV command and its printout), as the link confirmed.
    virtual void stageStarted(LoadStage stage) = 0;
    virtual void stageEnded(LoadStage stage, bool completed) = 0;
    // The load has come this far, 0..100 (the window's PrBarSize).
    virtual void progressChanged(int percent) = 0;
    // The serial-number stage has sent the image of `number`, upper-cased as the image carries
    // it; taken: the link confirmed that the printer took the whole image.
    virtual void serialNoSent(const QString& number, bool taken) = 0;
    // A firmware line has gone to the link; linkBytes: where it ends in the bytes dispatched
    // since the link opened (see LinkCore::dispatchedBytes).
    virtual void firmwareLineSent(qint64 linkBytes) = 0;
};
