/*
 * Turns a ledger that has already been read into a report, as lines for a person or as one JSON
 * object. Both forms take their figures from the same LedgerContents queries, so they agree with
 * each other. Nothing here opens or changes the store, and neither form shows ledger.error, so a
 * failed read has to be dealt with before the report is made.
 */
#include "production/LedgerReport.h"

#include <QJsonArray>

namespace {
// Keeps an event's columns in place: a stamp alone has no file and no CRC-32, and shows "-" for
// both.
QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString entryText(const LedgerEntry& entry) {
    return QStringList{ledgerTimeText(entry.time),   entry.number,
                       ledgerStateWord(entry.state), orDash(entry.host),
                       orDash(entry.target),         orDash(entry.firmware.file),
                       orDash(entry.firmware.crc32)}
               .join(QStringLiteral("  ")) +
           u'\n';
}

QJsonArray entriesJson(const QList<LedgerEntry>& entries) {
    QJsonArray array;
    for (const LedgerEntry& entry : entries)
        array.append(entry.json());
    return array;
}

// Each number counts once, by its last event: one reserved and then stamped adds 0 + 1 + 0, not 2.
qsizetype issued(const LedgerContents& ledger) {
    return ledger.count(LedgerState::Reserved) + ledger.count(LedgerState::Stamped) +
           ledger.count(LedgerState::Failed);
}

QString nextText(const LedgerContents& ledger) {
    // This has to be asked before next(), which gives nullopt for damage as well as for a finished
    // series; without it a damaged ledger would be reported as used up.
    if (!ledger.damaged.isEmpty())
        return QStringLiteral("none until the damaged lines are mended");
    return ledger.next().value_or(
        QStringLiteral("none, the series is used up: start a new one (vantello-cli ledger init)"));
}
QJsonArray damagedJson(const QList<LedgerDamage>& damaged) {
    QJsonArray array;
    for (const LedgerDamage& damage : damaged)
        array.append(QJsonObject{{QStringLiteral("line"), damage.line},
                                 {QStringLiteral("problem"), damage.problem},
                                 {QStringLiteral("text"), QString::fromUtf8(damage.text)}});
    return array;
}
} // namespace

QString ledgerReportText(const LedgerContents& ledger, const std::optional<QDateTime>& since) {
    QString text = QStringLiteral("Series:          %1, begun %2 on %3\n")
                       .arg(ledger.series, ledgerTimeText(ledger.created), orDash(ledger.host));
    text += QStringLiteral("Next number:     %1\n").arg(nextText(ledger));
    text += QStringLiteral("Numbers issued:  %1: %2 stamped, %3 failed, %4 reserved and never "
                           "confirmed\n")
                .arg(QString::number(issued(ledger)),
                     QString::number(ledger.count(LedgerState::Stamped)),
                     QString::number(ledger.count(LedgerState::Failed)),
                     QString::number(ledger.count(LedgerState::Reserved)));
    if (!ledger.damaged.isEmpty()) {
        text += QStringLiteral("Damaged lines:\n");
        // The three texts go into one arg call, which fills the places in a single pass, so a "%1"
        // inside the damaged text is printed as it stands.
        for (const LedgerDamage& damage : ledger.damaged)
            text += QStringLiteral("  line %1: %2: %3\n")
                        .arg(QString::number(damage.line), damage.problem,
                             QString::fromUtf8(damage.text));
    }
    const QList<LedgerEntry> unconfirmed = ledger.unconfirmed();
    if (!unconfirmed.isEmpty()) {
        text += QStringLiteral("Never confirmed:\n");
        for (const LedgerEntry& entry : unconfirmed)
            text += QStringLiteral("  ") + entryText(entry);
    }
    // A moment with no events after it still gets its heading, with 0 line(s), which tells it
    // apart from a report made without a moment.
    if (since) {
        const QList<LedgerEntry> lines = ledger.since(*since);
        text += QStringLiteral("Since %1: %2 line(s)\n")
                    .arg(ledgerTimeText(*since), QString::number(lines.size()));
        for (const LedgerEntry& entry : lines)
            text += QStringLiteral("  ") + entryText(entry);
    }
    return text;
}

QJsonObject ledgerReportJson(const QString& name, const LedgerContents& ledger,
                             const std::optional<QDateTime>& since) {
    // Null in the JSON stands for both reasons there is no next number; a reader tells them apart
    // by whether "damaged" is empty.
    const std::optional<QString> next = ledger.next();
    // The count of reserved numbers has no key of its own: it is issued less stamped less failed,
    // so 5 issued, 3 stamped and 1 failed leave 1.
    QJsonObject object{{QStringLiteral("ledger"), name},
                       {QStringLiteral("series"), ledger.series},
                       {QStringLiteral("created"), ledgerTimeText(ledger.created)},
                       {QStringLiteral("host"), ledger.host},
                       {QStringLiteral("next"), next ? QJsonValue(*next) : QJsonValue()},
                       {QStringLiteral("issued"), issued(ledger)},
                       {QStringLiteral("stamped"), ledger.count(LedgerState::Stamped)},
                       {QStringLiteral("failed"), ledger.count(LedgerState::Failed)},
                       {QStringLiteral("unconfirmed"), entriesJson(ledger.unconfirmed())},
                       {QStringLiteral("damaged"), damagedJson(ledger.damaged)},
                       {QStringLiteral("warnings"), QJsonArray::fromStringList(ledger.warnings)}};
    // Both keys are absent without a moment; with one, "records" is there even when it is an empty
    // array.
    if (since) {
        object.insert(QStringLiteral("since"), ledgerTimeText(*since));
        object.insert(QStringLiteral("records"), entriesJson(ledger.since(*since)));
    }
    return object;
}
