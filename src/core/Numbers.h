// Numbers as the program writes and rounds them.
#pragma once

#include <QString>

// Nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double Round_Half_Even(double value);

// The signed decimal form: one blank before a number that is not negative (96 -> " 96").
QString Signed_Text(long long value);
