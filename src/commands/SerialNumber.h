// Serial-number stamping: the date-based default number, the advance rule, the three-line
// S-record image that carries the number, and the stage that stamps it after a load.
#pragma once

#include "core/LinkCore.h"
#include "core/LoadEvents.h"
#include "core/LoadSequence.h"
#include "core/LoadView.h"
#include "core/Pacer.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>

// The default number for the given date: two-digit year, month character (1-9, X, Y, Z),
// "0001". October 2003 gives "03X0001".
QString Default_Serial_No(const QDate& today);

// The number that follows the trimmed text: the last four characters count on by one, read
// by their leading decimal digits (0 when there are none), 9999 wrapping to 0000. The rest of
// the number and its case stay as they are.
QString Next_Serial_No(const QString& text);

// The S-record checksum of the bytes that a text of hex digit pairs stands for, as two
// upper-case hex digits: the ones' complement of the low byte of their sum.
QString Get_CheckSUM(const QString& hexPairs);

// The number as the image carries it: trimmed, a to z upper-cased.
QString stampedNumber(const QString& serialNo);

// The three lines that stamp the trimmed number, each ended by LF alone whatever the add-CR
// setting: the S0 header, the S2 record at 0FFFD0h with the upper-cased number, the S8 end.
QString serialNoImage(const QString& serialNo);

// The image's bytes, which travel in one call of the transmitter.
QByteArray serialNoPayload(const QString& serialNo);

// What TxtSerialNo accepts: at most 10 printable ASCII characters (20h to 7Eh), so that every
// character is one byte of the record and the record's count stays right.
QRegularExpression serialNoPattern();

// True for a number the printer takes: 7 to 10 printable ASCII characters.
bool isSerialNumber(const QString& number);

// The serial-number stage that START runs after the firmware stage: re-enters flash mode
// unless only the number is loaded, sends the image and advances the number in the window's
// box, where there is one.
class SerialNumberStage : public SerialNoStage {
public:
    SerialNumberStage(Pacer& pacer, LinkCore& link, LoadEvents& events, LoadView* window)
        : pacer_(pacer), link_(link), events_(events), window_(window) {}

    void Load_Serial_No(const QString& serialNo, bool serialNoOnly) override;

private:
    Pacer& pacer_;
    LinkCore& link_;
    LoadEvents& events_;
    LoadView* window_;
};
