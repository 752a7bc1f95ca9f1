// The serial-number rules that need no printer link: the date-based default number, the
// advance rule, what a number may hold and the form the printer is stamped with. The ledger
// and the stamping stage both number by these.
#pragma once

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

// The number as the image carries it: trimmed, a to z upper-cased. Trimmed means without the
// spaces at its ends (trimBlanks), the rule START's length check counts by, so a tab or a
// no-break space stays a character of the number and a number too short never gets stamped.
QString stampedNumber(const QString& serialNo);

// What TxtSerialNo accepts: at most 10 printable ASCII characters (20h to 7Eh), so that every
// character is one byte of the record and the record's count stays right.
QRegularExpression serialNoPattern();

// True for a number the printer takes: 7 to 10 printable ASCII characters.
bool isSerialNumber(const QString& number);
