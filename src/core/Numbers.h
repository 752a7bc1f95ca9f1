// Numbers and texts as the program writes, reads and rounds them: the signed decimal form,
// half-to-even rounding, the numeric value of a text and the trimming of blanks.
#pragma once

#include <QString>

// Nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double value);

// The signed decimal form: one blank before a number that is not negative (96 -> " 96").
QString signedText(long long value);

// The number a text begins with: an optional sign, digits and an optional decimal fraction,
// blanks anywhere skipped; whatever follows is ignored ("12a" -> 12) and a text that begins
// with no number is 0. Exponents and radix prefixes are not read ("1e3" -> 1, "&H10" -> 0).
// A number too large for a double is +/- infinity.
double numericValue(const QString& text);

// The text with blanks (spaces only) removed from both ends.
QString trimBlanks(const QString& text);
