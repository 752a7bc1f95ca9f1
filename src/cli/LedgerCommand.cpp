/*
 * Reads the words after "ledger" and carries out init, show or import. Which words and options go
 * together is settled before any ledger is opened, so a usage mistake neither waits for a lock nor
 * changes a ledger. init and show pass the ledger's name on to initLedgerAt or openLedger, whether
 * it is a file or a database; import needs one of each, and the file's side drives the copy.
 * Reports go to out, errors and warnings to err, and every path ends by returning an exit code.
 */
#include "cli/LedgerCommand.h"

#include "cli/ErrorPrinter.h"
#include "production/FileLedger.h"
#include "production/LedgerReport.h"
#include "production/OpenLedger.h"
#include "production/PgLedger.h"

#include <QCommandLineParser>
#include <QJsonDocument>

namespace {
const QString UsageText = QStringLiteral(
    "Usage: vantello-cli ledger init LEDGER --first NUMBER\n"
    "       vantello-cli ledger show LEDGER [--series FIRST] [--json] [--since DATE]\n"
    "       vantello-cli ledger import FILE URI\n"
    "LEDGER is a file or a PostgreSQL connection string: a URI (postgresql://user@host/dbname)\n"
    "or keywords (host=db1 dbname=plant); keep its password in ~/.pgpass.\n"
    "init starts a serial-number ledger whose series begins at NUMBER (7 to 10 printable ASCII\n"
    "characters, the last four digits). show prints the series, the next number, the numbers\n"
    "by state, those reserved but never confirmed and the damaged lines; --since DATE\n"
    "(2026-12-17, from midnight UTC, or 2026-12-17T09:30:00Z) lists every line written since;\n"
    "--json writes one object. --series chooses the series of a database that holds several.\n"
    "import copies a ledger file's series and history into the database at URI, then closes\n"
    "the file: its last line names the database, and it hands out no more numbers.\n");

// A day (from its midnight, UTC) or a moment; a moment without a zone is UTC.
std::optional<QDateTime> momentOf(const QString& text) {
    // QDate reads the date at the start of a longer text too.
    const QDate day = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
    // Ten characters are exactly an ISO day, so "2026-12-17" gives 2026-12-17 00:00 UTC. Ten
    // characters that are no real day fall through to the parse below and fail there.
    if (day.isValid())
        return QDateTime(day, QTime(0, 0), Qt::UTC);
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    // Qt gives a text without a zone the local time spec. setTimeSpec relabels it and leaves the
    // clock reading alone: "2026-12-17T09:30:00" becomes 09:30 UTC on every machine. A text with
    // "Z" or an offset keeps its own zone.
    if (moment.timeSpec() == Qt::LocalTime)
        moment.setTimeSpec(Qt::UTC);
    return moment;
}

} // namespace

int runLedgerCommand(const QStringList& arguments, QTextStream& out, TextOutput& err,
                     const std::atomic<bool>& stop) {
    QCommandLineParser parser;
    const QCommandLineOption first(QStringLiteral("first"), {}, QStringLiteral("NUMBER"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption since(QStringLiteral("since"), {}, QStringLiteral("DATE"));
    const QCommandLineOption series(QStringLiteral("series"), {}, QStringLiteral("FIRST"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({first, json, since, series, help});
    // parse() takes the first string for the program's name and skips it, so one is put in front;
    // without it the action word would be lost. Unlike process(), it reports a bad option by
    // returning false and does not end the program.
    if (!parser.parse(QStringList{QStringLiteral("vantello-cli")} + arguments))
        return printError(err, parser.errorText());
    // value() would quietly take the last of several values, so a repeated option is refused.
    // optionNames() holds one element per occurrence, which makes the count work.
    for (const QCommandLineOption& option : {first, json, since, series})
        if (parser.optionNames().count(option.names().first()) > 1)
            return printError(
                err, QStringLiteral("option --%1 given twice").arg(option.names().first()));
    // Answered before the words are checked, so --help works without an action.
    if (parser.isSet(help)) {
        out << UsageText << Qt::flush;
        return ExitOk;
    }
    const QStringList words = parser.positionalArguments();
    // Only import has three words. The size test below comes first in its condition, so words[0]
    // is not read from an empty list, and words[1] exists from there on.
    const bool import = words.size() == 3 && words[0] == u"import";
    if (!import && (words.size() != 2 || (words[0] != u"init" && words[0] != u"show")))
        return printError(err, QStringLiteral("ledger takes init LEDGER --first NUMBER, show "
                                              "LEDGER, or import FILE URI (see vantello-cli "
                                              "ledger --help)"));
    const QString& file = words[1];
    if (parser.isSet(series) && (words[0] != u"show" || !isDatabaseLedger(file)))
        return printError(err, QStringLiteral("--series belongs to ledger show of a database"));

    if (import) {
        if (parser.isSet(first) || parser.isSet(json) || parser.isSet(since))
            return printError(err, QStringLiteral("ledger import takes no options"));
        if (isDatabaseLedger(file) || !isDatabaseLedger(words[2]))
            return printError(err, QStringLiteral("ledger import copies a file into a database: "
                                                  "import FILE URI"));
        // Declared ahead of the move because the callback below refers to it.
        PgLedger database(words[2], {}, {&stop, &err});
        QStringList warnings;
        // moveTo gets the database's name and a callback that writes the contents it is handed; an
        // error from the database's import goes back to moveTo as the callback's result.
        const std::optional<LedgerError> error =
            FileLedger(file, {&stop, &err})
                .moveTo(
                    database.name(),
                    [&](const LedgerContents& contents) { return database.import(contents); },
                    warnings);
        // Printed before the error is looked at, so the warnings of a failed move are shown too.
        for (const QString& warning : warnings)
            printNotice(err, QStringLiteral("warning"), warning);
        if (error)
            return printError(err, error->message, exitCodeOf(*error));
        return ExitOk;
    }

    if (words[0] == u"init") {
        if (parser.isSet(json) || parser.isSet(since))
            return printError(err, QStringLiteral("--json and --since belong to ledger show"));
        if (!parser.isSet(first))
            return printError(err, QStringLiteral("ledger init needs --first NUMBER"));
        // NUMBER is handed on as typed; a refusal of it comes back as the error.
        if (const std::optional<LedgerError> error =
                initLedgerAt(file, parser.value(first), {&stop, &err}))
            return printError(err, error->message, exitCodeOf(*error));
        return ExitOk;
    }

    if (parser.isSet(first))
        return printError(err, QStringLiteral("--first belongs to ledger init"));
    // Stays empty without --since, and the reports receive it that way.
    std::optional<QDateTime> from;
    if (parser.isSet(since)) {
        from = momentOf(parser.value(since));
        if (!from)
            return printError(err, QStringLiteral("--since \"%1\" is not a date (2026-12-17) or "
                                                  "a moment (2026-12-17T09:30:00Z)")
                                       .arg(parser.value(since)));
    }
    // For a file the series is empty here, since --series with a file was refused above.
    const std::unique_ptr<LedgerStore> store =
        openLedger(file, parser.value(series), {&stop, &err});
    // One read serves the whole report, so its figures all come from the same state of the ledger.
    const LedgerContents ledger = store->read();
    if (ledger.error)
        return printError(err, ledger.error->message, exitCodeOf(*ledger.error));
    // Warnings go to err, so with --json out carries nothing but the one object and its newline.
    for (const QString& warning : ledger.warnings)
        printNotice(err, QStringLiteral("warning"), warning);
    if (parser.isSet(json))
        out << QJsonDocument(ledgerReportJson(store->name(), ledger, from))
                   .toJson(QJsonDocument::Compact)
            << '\n';
    else
        out << ledgerReportText(ledger, from);
    out.flush();
    return ExitOk;
}
