#include "cli/LedgerCommand.h"

#include "cli/Ledger.h"
#include "cli/TargetResult.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QString UsageText = QStringLiteral(
    "Usage: vantello-cli ledger init FILE --first NUMBER\n"
    "       vantello-cli ledger show FILE [--json] [--since DATE]\n"
    "init starts a serial-number ledger whose series begins at NUMBER (7 to 10 printable ASCII\n"
    "characters, the last four digits). show prints the series, the next number, the numbers\n"
    "by state, those reserved but never confirmed and the damaged lines; --since DATE\n"
    "(2026-12-17, from midnight UTC, or 2026-12-17T09:30:00Z) lists every line written since;\n"
    "--json writes one object.\n");

int usageError(TextOutput& err, const QString& text) {
    err.write(QStringLiteral("vantello-cli: error: ") + text + u'\n', TextKind::Kept);
    return ExitUsage;
}

// A day (from its midnight, UTC) or a moment; a moment without a zone is UTC.
std::optional<QDateTime> momentOf(const QString& text) {
    // QDate reads the date at the start of a longer text too.
    const QDate day = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
    if (day.isValid())
        return QDateTime(day, QTime(0, 0), Qt::UTC);
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    if (moment.timeSpec() == Qt::LocalTime)
        moment.setTimeSpec(Qt::UTC);
    return moment;
}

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

qsizetype issued(const LedgerContents& ledger) {
    return ledger.count(LedgerState::Reserved) + ledger.count(LedgerState::Stamped) +
           ledger.count(LedgerState::Failed);
}

QString nextText(const LedgerContents& ledger) {
    if (!ledger.damaged.isEmpty())
        return QStringLiteral("none until the damaged lines are mended");
    return ledger.next().value_or(
        QStringLiteral("none, the series is used up: start a new one (vantello-cli ledger init)"));
}

QString showText(const LedgerContents& ledger, const std::optional<QDateTime>& since) {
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
    if (since) {
        const QList<LedgerEntry> lines = ledger.since(*since);
        text += QStringLiteral("Since %1: %2 line(s)\n")
                    .arg(ledgerTimeText(*since), QString::number(lines.size()));
        for (const LedgerEntry& entry : lines)
            text += QStringLiteral("  ") + entryText(entry);
    }
    return text;
}

QJsonArray damagedJson(const QList<LedgerDamage>& damaged) {
    QJsonArray array;
    for (const LedgerDamage& damage : damaged)
        array.append(QJsonObject{{QStringLiteral("line"), damage.line},
                                 {QStringLiteral("problem"), damage.problem},
                                 {QStringLiteral("text"), QString::fromUtf8(damage.text)}});
    return array;
}

QJsonObject showJson(const QString& path, const LedgerContents& ledger,
                     const std::optional<QDateTime>& since) {
    const std::optional<QString> next = ledger.next();
    QJsonObject object{{QStringLiteral("ledger"), path},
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
    if (since) {
        object.insert(QStringLiteral("since"), ledgerTimeText(*since));
        object.insert(QStringLiteral("records"), entriesJson(ledger.since(*since)));
    }
    return object;
}
} // namespace

int runLedgerCommand(const QStringList& arguments, QTextStream& out, TextOutput& err,
                     const std::atomic<bool>& stop) {
    QCommandLineParser parser;
    const QCommandLineOption first(QStringLiteral("first"), {}, QStringLiteral("NUMBER"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption since(QStringLiteral("since"), {}, QStringLiteral("DATE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({first, json, since, help});
    if (!parser.parse(QStringList{QStringLiteral("vantello-cli")} + arguments))
        return usageError(err, parser.errorText());
    for (const QCommandLineOption& option : {first, json, since})
        if (parser.optionNames().count(option.names().first()) > 1)
            return usageError(
                err, QStringLiteral("option --%1 given twice").arg(option.names().first()));
    if (parser.isSet(help)) {
        out << UsageText << Qt::flush;
        return ExitOk;
    }
    const QStringList words = parser.positionalArguments();
    if (words.size() != 2 || (words[0] != u"init" && words[0] != u"show"))
        return usageError(err, QStringLiteral("ledger takes init FILE --first NUMBER, or show "
                                              "FILE (see vantello-cli ledger --help)"));
    const QString& file = words[1];

    if (words[0] == u"init") {
        if (parser.isSet(json) || parser.isSet(since))
            return usageError(err, QStringLiteral("--json and --since belong to ledger show"));
        if (!parser.isSet(first))
            return usageError(err, QStringLiteral("ledger init needs --first NUMBER"));
        if (const std::optional<LedgerError> error = initLedger(file, parser.value(first)))
            return usageError(err, error->message);
        return ExitOk;
    }

    if (parser.isSet(first))
        return usageError(err, QStringLiteral("--first belongs to ledger init"));
    std::optional<QDateTime> from;
    if (parser.isSet(since)) {
        from = momentOf(parser.value(since));
        if (!from)
            return usageError(err, QStringLiteral("--since \"%1\" is not a date (2026-12-17) or "
                                                  "a moment (2026-12-17T09:30:00Z)")
                                       .arg(parser.value(since)));
    }
    const LedgerContents ledger = readLedger(file, {&stop, &err});
    if (ledger.error) {
        usageError(err, ledger.error->message);
        return ledger.error->exitCode();
    }
    for (const QString& warning : ledger.warnings)
        err.write(QStringLiteral("vantello-cli: warning: ") + warning + u'\n', TextKind::Kept);
    if (parser.isSet(json))
        out << QJsonDocument(showJson(file, ledger, from)).toJson(QJsonDocument::Compact) << '\n';
    else
        out << showText(ledger, from);
    out.flush();
    return ExitOk;
}
