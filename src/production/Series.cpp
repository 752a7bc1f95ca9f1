/*
 * Works out which serial numbers a series issues next and where it stops. nextNumbers takes its
 * start from nextNumber and steps with numberAfter, which alone holds the wrap rule. No state is
 * kept here, so the caller passes in the highest number used so far.
 */
#include "production/Series.h"

#include "commands/SerialNumbering.h"

bool isSeriesNumber(const QString& number) {
    if (!isSerialNumber(number) || number != number.trimmed())
        return false;
    for (const QChar c : number.right(4))
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

std::optional<QString> firstNumberRefusal(const QString& first) {
    if (!isSerialNumber(first))
        return QStringLiteral("first number \"%1\" is not 7 to 10 printable ASCII characters")
            .arg(first);
    // The stamped form is tested, not the typed one, because that is what the series begins at.
    if (!isSeriesNumber(stampedNumber(first)))
        return QStringLiteral("first number \"%1\" does not end in four digits: its series "
                              "could not count on")
            .arg(first);
    return std::nullopt;
}

std::optional<QString> numberAfter(const QString& number) {
    const QString next = Next_Serial_No(number);
    // A first number ending in 0000 stays usable, since nextNumber returns it without passing
    // through here.
    if (next.endsWith(QStringLiteral("0000")))
        return std::nullopt;
    return next;
}

std::optional<QString> nextNumber(const QString& series, const QString& highest) {
    return highest.isEmpty() ? series : numberAfter(highest);
}

SeriesNumbers nextNumbers(const QString& series, const QString& highest, qsizetype count,
                          const QString& newSeriesCommand) {
    SeriesNumbers reserved;
    std::optional<QString> number = nextNumber(series, highest);
    while (reserved.numbers.size() < count) {
        // All or nothing: with highest ending in 9998 and count 3, only 9999 is left, so the
        // refusal says 1 of 3 and the list is emptied.
        if (!number) {
            const QString end = series.chopped(4) + QStringLiteral("9999");
            reserved.refusal =
                QStringLiteral("series %1 has %2 of the %3 number(s) asked for left: it ends at "
                               "%4, since counting on would wrap to %5 and issue numbers again; "
                               "start a new series (%6)")
                    .arg(series, QString::number(reserved.numbers.size()), QString::number(count),
                         end, end.chopped(4) + QStringLiteral("0000"), newSeriesCommand);
            reserved.numbers.clear();
            return reserved;
        }
        reserved.numbers << *number;
        number = numberAfter(*number);
    }
    return reserved;
}
