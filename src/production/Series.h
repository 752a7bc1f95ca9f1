// The numbering rules of a series, the same whatever store holds it: a series counts on in its
// last four digits, the next number follows the highest any event ever named, and the series
// ends before its counter would wrap and issue numbers again.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A number a series can count on from: a serial number whose last four characters are digits.
bool isSeriesNumber(const QString& number);

// Why first cannot begin a series, or nullopt when it can (the series then begins at its
// stamped, upper-cased form).
std::optional<QString> firstNumberRefusal(const QString& first);

// The number after number, or nullopt where the counter would wrap from 9999 to 0000.
std::optional<QString> numberAfter(const QString& number);

// The number the next reservation gets: the one after highest, or the series' first while no
// event names one (highest ""). nullopt once the series is used up.
std::optional<QString> nextNumber(const QString& series, const QString& highest);

// The count numbers a reservation gets, or why the series has too few left (naming the
// command that starts a new one).
struct SeriesNumbers {
    QStringList numbers;
    std::optional<QString> refusal;
};
SeriesNumbers nextNumbers(const QString& series, const QString& highest, qsizetype count,
                          const QString& newSeriesCommand);
