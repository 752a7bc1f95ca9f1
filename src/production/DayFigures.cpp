#include "production/DayFigures.h"

#include <QHash>

namespace {
bool onDay(const LedgerEntry& entry, const QDate& day, const QTimeZone& zone) {
    return entry.time.toTimeZone(zone).date() == day;
}
} // namespace

DayFigures dayFigures(const LedgerContents& ledger, const QDate& day, const QTimeZone& zone,
                      int latestCount) {
    // A number's last line decides it, so a line a person added to correct an outcome, or a
    // line copied twice, does not count a printer twice.
    QHash<QString, const LedgerEntry*> last;
    for (const LedgerEntry& entry : ledger.entries)
        last.insert(entry.number, &entry);

    DayFigures figures;
    for (const LedgerEntry* entry : std::as_const(last)) {
        if (!onDay(*entry, day, zone))
            continue;
        HourCount& hour = figures.hours[entry->time.toTimeZone(zone).time().hour()];
        switch (entry->state) {
        case LedgerState::Reserved:
            ++figures.unconfirmed;
            break;
        case LedgerState::Stamped:
            ++figures.stamped;
            ++hour.stamped;
            break;
        case LedgerState::Failed:
            ++figures.failed;
            ++hour.failed;
            break;
        }
    }
    for (auto it = ledger.entries.crbegin();
         it != ledger.entries.crend() && figures.latest.size() < latestCount; ++it)
        if (onDay(*it, day, zone))
            figures.latest << *it;
    return figures;
}
