/*
 * Answers questions about a ledger held in memory and gives its events their text and JSON forms.
 * The queries work from the entries afresh on each call, with nothing cached, and those about a
 * number's state rely on the entries being in the order they were written.
 */
#include "production/LedgerStore.h"

#include "production/Series.h"

#include <QHash>
#include <QSysInfo>

#include <algorithm>

namespace {
// Each number's state as its last event gives it.
QHash<QString, LedgerState> lastStates(const QList<LedgerEntry>& entries) {
    QHash<QString, LedgerState> last;
    // insert replaces the earlier value, so for Reserved followed by Stamped the hash ends with
    // Stamped.
    for (const LedgerEntry& entry : entries)
        last.insert(entry.number, entry.state);
    return last;
}
} // namespace

QString ledgerStateWord(LedgerState state) {
    switch (state) {
    case LedgerState::Reserved:
        return QStringLiteral("reserved");
    case LedgerState::Stamped:
        return QStringLiteral("stamped");
    case LedgerState::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString ledgerTimeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QList<std::pair<QString, QString>> LedgerEntry::fields() const {
    QList<std::pair<QString, QString>> fields{{QStringLiteral("number"), number},
                                              {QStringLiteral("state"), ledgerStateWord(state)},
                                              {QStringLiteral("time"), ledgerTimeText(time)},
                                              {QStringLiteral("host"), host},
                                              {QStringLiteral("target"), target},
                                              {QStringLiteral("file"), firmware.file},
                                              {QStringLiteral("file_crc32"), firmware.crc32}};
    // Only a forced load has the key, so every other event stays as it was.
    if (!firmware.forced.isEmpty())
        fields.append({QStringLiteral("forced"), firmware.forced});
    return fields;
}

// QJsonObject keeps its keys sorted, so the reading order of fields() does not survive here.
QJsonObject LedgerEntry::json() const {
    QJsonObject object;
    for (const auto& [key, value] : fields())
        object.insert(key, value);
    return object;
}

std::optional<QString> LedgerContents::next() const {
    // nextNumber sees only the series and the highest readable number, so a higher one hidden in a
    // damaged line could be handed out twice.
    if (!damaged.isEmpty())
        return std::nullopt;
    return nextNumber(series, highest);
}

qsizetype LedgerContents::count(LedgerState state) const {
    const QHash<QString, LedgerState> last = lastStates(entries);
    return std::count(last.cbegin(), last.cend(), state);
}

QList<LedgerEntry> LedgerContents::unconfirmed() const {
    const QHash<QString, LedgerState> last = lastStates(entries);
    QList<LedgerEntry> open;
    // The first test drops outcome events, the second drops reservations that an outcome has since
    // closed.
    for (const LedgerEntry& entry : entries)
        if (entry.state == LedgerState::Reserved &&
            last.value(entry.number) == LedgerState::Reserved)
            open << entry;
    return open;
}

QList<LedgerEntry> LedgerContents::since(const QDateTime& moment) const {
    QList<LedgerEntry> lines;
    // Goes through the whole list without stopping early, as stations' clocks may differ and leave
    // times out of order.
    for (const LedgerEntry& entry : entries)
        if (entry.time >= moment)
            lines << entry;
    return lines;
}

QString LedgerStore::defaultHost() {
    return QSysInfo::machineHostName();
}
