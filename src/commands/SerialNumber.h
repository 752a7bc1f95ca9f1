// Serial-number stamping: the three-line S-record image that carries the number, and the stage
// that stamps it after a load. The numbering rules themselves are in SerialNumbering.h.
#pragma once

#include "commands/SerialNumbering.h"
#include "core/CommandDisplay.h"
#include "core/LinkCore.h"
#include "core/LoadEvents.h"
#include "core/LoadSequence.h"
#include "core/Pacer.h"

#include <QString>

// The S-record checksum of the bytes that a text of hex digit pairs stands for, as two
// upper-case hex digits: the ones' complement of the low byte of their sum.
QString Get_CheckSUM(const QString& hexPairs);

// The three lines that stamp the trimmed number, each ended by LF alone whatever the add-CR
// setting: the S0 header, the S2 record at 0FFFD0h with the upper-cased number, the S8 end.
QString serialNoImage(const QString& serialNo);

// The image's bytes, which travel in one call of the transmitter.
QByteArray serialNoPayload(const QString& serialNo);

// The serial-number stage that START runs after the firmware stage: re-enters flash mode
// unless only the number is loaded, sends the image and advances the number in the window's
// box, where there is one.
class SerialNumberStage : public SerialNoStage {
public:
    SerialNumberStage(Pacer& pacer, LinkCore& link, LoadEvents& events, CommandDisplay* window)
        : pacer_(pacer), link_(link), events_(events), window_(window) {}

    void Load_Serial_No(const QString& serialNo, bool serialNoOnly) override;

private:
    Pacer& pacer_;
    LinkCore& link_;
    LoadEvents& events_;
    CommandDisplay* window_;
};
