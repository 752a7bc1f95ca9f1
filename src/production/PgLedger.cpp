#include "production/PgLedger.h"

#include "commands/SerialNumber.h"
#include "platform/TextOutput.h"
#include "production/Series.h"

#include <QScopeGuard>

namespace {
using SteadyClock = std::chrono::steady_clock;

// The pause between two tries of a lost server.
constexpr auto RetryPause = std::chrono::seconds(1);
// How long the outcomes of printers already loaded may still be written after a stop.
constexpr auto OutcomeGrace = std::chrono::seconds(5);

const QByteArray InsertEvent = "INSERT INTO vantello_events (series, number, state, time, host, "
                               "target, file, file_crc32, forced) ";
const QByteArray EventValues = "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)";

// The error code of a second series that is already there.
const QString UniqueViolation = QStringLiteral("23505");

// The tables, the index that finds a series' events and the trigger that keeps the history
// append-only. Running it again changes nothing.
const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS vantello_series (
    first text PRIMARY KEY,
    created timestamptz NOT NULL,
    host text NOT NULL);
CREATE TABLE IF NOT EXISTS vantello_events (
    id bigserial PRIMARY KEY,
    series text NOT NULL REFERENCES vantello_series (first),
    number text NOT NULL,
    state text NOT NULL CHECK (state IN ('reserved', 'stamped', 'failed')),
    time timestamptz NOT NULL,
    host text NOT NULL,
    target text NOT NULL,
    file text NOT NULL,
    file_crc32 text NOT NULL,
    forced text NOT NULL);
CREATE INDEX IF NOT EXISTS vantello_events_series ON vantello_events (series, number);
CREATE OR REPLACE FUNCTION vantello_append_only() RETURNS trigger LANGUAGE plpgsql AS
    $$BEGIN RAISE EXCEPTION 'the ledger''s history is append-only'; END$$;
CREATE OR REPLACE TRIGGER vantello_events_append_only BEFORE UPDATE OR DELETE OR TRUNCATE
    ON vantello_events FOR EACH STATEMENT EXECUTE FUNCTION vantello_append_only();
)";

// A moment column as the ledger writes moments: ISO 8601 in UTC with milliseconds.
QByteArray utcText(const char* column) {
    return QByteArray("to_char(") + column +
           R"( AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))";
}

LedgerState stateOf(const QString& word) {
    if (word == u"stamped")
        return LedgerState::Stamped;
    return word == u"failed" ? LedgerState::Failed : LedgerState::Reserved;
}

QDateTime timeOf(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}
} // namespace

PgLedger::PgLedger(QString uri, QString series, LedgerWait wait, QString host)
    : uri_(std::move(uri)), series_(stampedNumber(series)), wait_(wait), host_(std::move(host)),
      connection_(uri_, wait_, host_, pump_) {}

PgLedger::~PgLedger() = default;

LedgerError PgLedger::failure(const QString& what) const {
    return LedgerError{QStringLiteral("ledger %1: %2").arg(name(), what.trimmed())};
}

LedgerError PgLedger::stoppedError(const QString& what) const {
    LedgerError error = failure(what);
    error.stopped = true;
    return error;
}

std::optional<LedgerError> PgLedger::exec(const QByteArray& sql, const QStringList& params,
                                          Result* result, bool waitsForStation) {
    std::function<void()> notice;
    if (waitsForStation && wait_.notes)
        notice = [this] {
            wait_.notes->write(QStringLiteral("vantello-cli: ledger %1: %2 holds series %3; "
                                              "waiting for it (Ctrl+C stops)\n")
                                   .arg(name(), connection_.lockHolder(), series_),
                               TextKind::Kept);
        };
    const std::optional<PgFailure> failed = connection_.exec(sql, params, result, notice);
    sqlState_ = failed ? failed->sqlState : QString();
    if (!failed)
        return std::nullopt;
    switch (failed->kind) {
    case PgFailureKind::Stopped:
        return stoppedError(failed->message);
    case PgFailureKind::Lost: {
        LedgerError error = failure(failed->message);
        error.unreachable = true;
        return error;
    }
    case PgFailureKind::UndefinedTable:
        return failure(QStringLiteral("the database holds no Vantello ledger (start one with "
                                      "vantello-cli ledger init)"));
    case PgFailureKind::UndefinedColumn:
        return failure(QStringLiteral("the database's tables vantello_series and "
                                      "vantello_events are not a Vantello ledger's (") +
                       failed->message + u')');
    default:
        return failure(failed->message);
    }
}

std::optional<LedgerError> PgLedger::chooseSeries() {
    Result series;
    if (std::optional<LedgerError> error =
            exec("SELECT s.first, coalesce((SELECT max(e.number) FROM vantello_events e "
                 "WHERE e.series = s.first), '') FROM vantello_series s ORDER BY s.first",
                 {}, &series))
        return error;
    QStringList all;
    QStringList open;
    for (const QStringList& row : series.rows) {
        all << row[0];
        if (nextNumber(row[0], row[1]))
            open << row[0];
    }
    if (!series_.isEmpty()) {
        if (!all.contains(series_))
            return failure(QStringLiteral("the database holds no series %1").arg(series_));
        return std::nullopt;
    }
    if (all.size() == 1)
        series_ = all.first();
    else if (open.size() == 1)
        series_ = open.first();
    else if (all.isEmpty())
        return failure(QStringLiteral("the database holds no series yet (start one with "
                                      "vantello-cli ledger init)"));
    else
        return failure(QStringLiteral("the database holds several series (%1): choose one with "
                                      "--series FIRST")
                           .arg(all.join(QStringLiteral(", "))));
    return std::nullopt;
}

LedgerReservation PgLedger::reserve(const QStringList& targets, const LedgerFirmware& firmware) {
    LedgerReservation reservation;
    if (wait_.stopRequested()) {
        reservation.error = stoppedError(QStringLiteral("stopped"));
        return reservation;
    }
    if ((reservation.error = chooseSeries()))
        return reservation;
    // The series' row lock makes every other station's reservation wait for this one's commit,
    // so the highest number read here is the highest ever issued.
    Result highest;
    const PgTransactionGuard transaction(connection_);
    if ((reservation.error = exec("BEGIN", {})) ||
        (reservation.error = exec("SELECT first FROM vantello_series WHERE first = $1 FOR UPDATE",
                                  {series_}, nullptr, true)) ||
        (reservation.error = exec("SELECT coalesce(max(number), '') FROM "
                                  "vantello_events WHERE series = $1",
                                  {series_}, &highest)))
        return reservation;
    // The lock may come free just as a stop cancels the wait: the run has ended, it takes no
    // number.
    if (wait_.stopRequested()) {
        reservation.error = stoppedError(QStringLiteral("stopped before a number was reserved"));
        return reservation;
    }
    // A series' numbers share its prefix and length, so the highest text is the highest number
    // and the index finds it without reading the history.
    const SeriesNumbers numbers =
        nextNumbers(series_, highest.rows.value(0).value(0), targets.size(), newSeriesCommand());
    if (numbers.refusal) {
        reservation.error = failure(*numbers.refusal);
        reservation.error->seriesEnd = true;
        return reservation;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < targets.size(); ++i)
        if ((reservation.error = appendEvent(
                 {numbers.numbers[i], LedgerState::Reserved, now, host_, targets[i], firmware},
                 EventValues)))
            return reservation;
    // A commit whose answer was lost may have gone through: those numbers then stay reserved
    // with no outcome, and none is handed out again.
    if ((reservation.error = exec("COMMIT", {})))
        return reservation;
    reservation.numbers = numbers.numbers;
    return reservation;
}

std::optional<LedgerError> PgLedger::appendEvent(const LedgerEntry& entry,
                                                 const QByteArray& values) {
    return exec(InsertEvent + values,
                {series_, entry.number, ledgerStateWord(entry.state), ledgerTimeText(entry.time),
                 entry.host, entry.target, entry.firmware.file, entry.firmware.crc32,
                 entry.firmware.forced});
}

std::optional<LedgerError> PgLedger::record(const QString& number, LedgerState outcome,
                                            const QString& target, const LedgerFirmware& firmware) {
    const LedgerEntry entry{number, outcome, QDateTime::currentDateTimeUtc(),
                            host_,  target,  firmware};
    // The printer was loaded: a stop lets its outcome be written for a while.
    connection_.setStopGrace(OutcomeGrace);
    const auto graceEnds = qScopeGuard([this] { connection_.setStopGrace({}); });
    for (;;) {
        // A try whose answer was lost may have been taken: the retry then adds nothing, since a
        // reserved number has one outcome.
        std::optional<LedgerError> error = appendEvent(
            entry, "SELECT $1, $2, $3, $4::timestamptz, $5, $6, $7, $8, $9 WHERE NOT EXISTS "
                   "(SELECT 1 FROM vantello_events WHERE series = $1 AND number = $2 AND state "
                   "<> 'reserved')");
        if (!error) {
            lostSince_.reset();
            return std::nullopt;
        }
        if (!error->unreachable)
            return error;
        // The window is counted from the first failure, so a batch waits once, not per number.
        if (!lostSince_)
            lostSince_ = SteadyClock::now();
        if (SteadyClock::now() - *lostSince_ >= retryWindow_)
            return error;
        for (auto until = SteadyClock::now() + RetryPause; SteadyClock::now() < until;) {
            if (connection_.stopDue())
                return LedgerError{error->message, true, true};
            connection_.pause();
        }
    }
}

LedgerContents PgLedger::read() {
    LedgerContents contents;
    Result series;
    Result events;
    if ((contents.error = chooseSeries()) ||
        (contents.error = exec("SELECT first, " + utcText("created") +
                                   " , host FROM vantello_series WHERE first = $1",
                               {series_}, &series)))
        return contents;
    const QByteArray eventsQuery = QByteArray("SELECT number, state, ") + utcText("time") +
                                   ", host, target, file, file_crc32, forced FROM vantello_events "
                                   "WHERE series = $1 ORDER BY id";
    if ((contents.error = exec(eventsQuery, {series_}, &events)))
        return contents;
    const QStringList& row = series.rows.value(0);
    contents.series = row.value(0);
    contents.created = timeOf(row.value(1));
    contents.host = row.value(2);
    int highest = -1;
    for (const QStringList& event : events.rows) {
        contents.entries << LedgerEntry{event[0],         stateOf(event[1]),
                                        timeOf(event[2]), event[3],
                                        event[4],         {event[5], event[6], event[7]}};
        highest = std::max(highest, event[0].right(4).toInt());
    }
    if (highest >= 0)
        contents.highest =
            contents.series.chopped(4) + QString::number(highest).rightJustified(4, u'0');
    return contents;
}

std::optional<LedgerError> PgLedger::init(const QString& first) {
    if (const std::optional<QString> refusal = firstNumberRefusal(first))
        return LedgerError{*refusal};
    LedgerContents series;
    series.series = stampedNumber(first);
    series.created = QDateTime::currentDateTimeUtc();
    series.host = host_;
    return import(series);
}

std::optional<LedgerError> PgLedger::import(const LedgerContents& ledger) {
    // One transaction: the series arrives with its whole history or not at all.
    const PgTransactionGuard transaction(connection_);
    std::optional<LedgerError> error = exec("BEGIN", {});
    if (!error)
        error = exec(Schema, {});
    if (!error) {
        error = exec("INSERT INTO vantello_series (first, created, host) VALUES ($1, $2, $3)",
                     {ledger.series, ledgerTimeText(ledger.created), ledger.host});
        if (error && sqlState_ == UniqueViolation)
            error =
                failure(QStringLiteral("the database already holds series %1").arg(ledger.series));
    }
    series_ = ledger.series;
    for (qsizetype i = 0; !error && i < ledger.entries.size(); ++i)
        error = appendEvent(ledger.entries[i], EventValues);
    if (error)
        return error;
    return exec("COMMIT", {});
}
