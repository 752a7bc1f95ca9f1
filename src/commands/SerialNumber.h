// Serial-number stamping: the date-based default number, the advance rule and the stage that
// stamps the number into the printer after a load.
#pragma once

#include <QDate>
#include <QString>

// The default number for the given date: two-digit year, month character, "0001".
QString Default_Serial_No(const QDate& today);
