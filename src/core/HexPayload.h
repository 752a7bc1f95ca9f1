// The hex payload: the byte strings the printer's protocol writes as upper-case hex digit pairs
// (command letters, printout prefixes, an S-record's data). Str_To_Hex builds one from text;
// decodePairs turns one into bytes where it is built, so the links carry bytes alone.
#pragma once

#include <QByteArray>
#include <QString>

// The upper-case hex form of the text's bytes in the 8-bit code page (Latin-1), two digits
// per character; "" gives "".
QString Str_To_Hex(const QString& text);

// The value of a hex digit of either case, or -1 for any other character.
int hexDigitValue(char16_t c);

// The pair rule: pairs at characters 1-2, 3-4, ...; a last single character is ignored; each
// pair is read as a two-digit hex number and becomes one byte. A digit that is not hex counts
// as 0, so a malformed payload can never send more or fewer bytes than it has pairs.
QByteArray decodePairs(const QString& payload);
