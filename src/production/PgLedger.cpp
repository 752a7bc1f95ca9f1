#include "production/PgLedger.h"

#include "commands/SerialNumbering.h"
#include "production/LedgerWaitNotice.h"
#include "production/Series.h"

#include <QScopeGuard>

namespace {
using SteadyClock = std::chrono::steady_clock;

// The pause between two tries of a lost server.
constexpr auto RetryPause = std::chrono::seconds(1);
// How long the outcomes of printers already loaded may still be written after a stop.
constexpr auto OutcomeGrace = std::chrono::seconds(5);

const QByteArray InsertEvent = "INSERT INTO vantello.events (series, number, state, time, host, "
                               "target, file, file_crc32, forced) ";
const QByteArray EventValues = "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)";
// A series' numbers share its text before the counter and its length, and the columns compare
// bytes (COLLATE "C"), so the highest text is the highest number and the index's last entry.
// reserve and read both take "next" from it, with the event's id.
const QByteArray HighestNumber =
    "SELECT number, id FROM vantello.events WHERE series = $1 ORDER BY number DESC LIMIT 1";

// The reservation's transaction. It runs at READ COMMITTED whatever the server, database, login
// or URI sets as the default: the series' row lock puts the stations in a queue, and only READ
// COMMITTED reads the highest number after the wait with a new snapshot, one that holds the
// commit of the station waited for (REPEATABLE READ would read from before it, SERIALIZABLE
// would refuse every second station). The bounds free the series from a station lost in the
// middle of its reservation within 10 s, and end a wait that lasts past 30 s. The backend's pid
// is the one that waits, also behind a pooler whose own pid the connection reports.
const QByteArray BeginReservation = "BEGIN ISOLATION LEVEL READ COMMITTED; "
                                    "SET LOCAL idle_in_transaction_session_timeout = '10s'; "
                                    "SET LOCAL lock_timeout = '30s'; "
                                    "SELECT pg_backend_pid()";
// How many times in all a reservation is tried that the server gives up for a deadlock or a
// serialization failure.
constexpr int ReservationTries = 3;

// The PostgreSQL error codes the store tells apart.
const QString UndefinedTable = QStringLiteral("42P01");
const QString UndefinedColumn = QStringLiteral("42703");
const QString UniqueViolation = QStringLiteral("23505");
const QString ForeignKeyViolation = QStringLiteral("23503");
const QStringList RetriedStates{QStringLiteral("40001"), QStringLiteral("40P01")};
// A lock or statement timeout: the statement was rolled back and nothing was reserved.
const QStringList TimedOutStates{QStringLiteral("55P03"), QStringLiteral("57014")};

// The ledger's own schema, named in every statement, so that no search_path hands a station
// another ledger. The database itself refuses what the numbering rules forbid, whoever writes:
// a series' first number is a series number (printable ASCII, upper case, four digits last), and
// two series never share the text before the counter, which would issue the same numbers; an
// event's number belongs to its series; a number has one "reserved" event and at most one
// outcome, and an outcome only after the reservation (the foreign key from every event to its
// number's "reserved" event, which a "reserved" event satisfies itself). Both tables are
// appended to only. init runs it where the tables are missing.
const char* const Schema = R"(
CREATE SCHEMA IF NOT EXISTS vantello;
CREATE TABLE vantello.series (
    first text COLLATE "C" PRIMARY KEY CONSTRAINT series_number
        CHECK (first ~ '^[\x20-\x7e]{3,6}[0-9]{4}$' AND first !~ '[a-z]' AND first = btrim(first)),
    created timestamptz NOT NULL,
    host text NOT NULL);
CREATE UNIQUE INDEX series_prefix ON vantello.series (left(first, -4));
CREATE TABLE vantello.events (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    series text COLLATE "C" NOT NULL REFERENCES vantello.series (first),
    number text COLLATE "C" NOT NULL,
    state text NOT NULL CHECK (state IN ('reserved', 'stamped', 'failed')),
    time timestamptz NOT NULL,
    host text NOT NULL,
    target text NOT NULL,
    file text NOT NULL,
    file_crc32 text NOT NULL,
    forced text NOT NULL,
    reservation text GENERATED ALWAYS AS ('reserved') STORED,
    CONSTRAINT number_in_series CHECK (length(number) = length(series) AND
        left(number, -4) = left(series, -4) AND right(number, 4) ~ '^[0-9]{4}$' AND
        right(number, 4) >= right(series, 4)),
    CONSTRAINT one_event_per_state UNIQUE (series, number, state),
    CONSTRAINT outcome_after_reservation FOREIGN KEY (series, number, reservation)
        REFERENCES vantello.events (series, number, state));
CREATE UNIQUE INDEX one_outcome ON vantello.events (series, number) WHERE state <> 'reserved';
CREATE FUNCTION vantello.append_only() RETURNS trigger LANGUAGE plpgsql AS
    $$BEGIN RAISE EXCEPTION 'the ledger''s history is append-only'; END$$;
CREATE TRIGGER append_only BEFORE UPDATE OR DELETE OR TRUNCATE ON vantello.series
    FOR EACH STATEMENT EXECUTE FUNCTION vantello.append_only();
CREATE TRIGGER append_only BEFORE UPDATE OR DELETE OR TRUNCATE ON vantello.events
    FOR EACH STATEMENT EXECUTE FUNCTION vantello.append_only();
)";

// A moment column as the ledger writes moments: ISO 8601 in UTC with milliseconds.
QByteArray utcText(const char* column) {
    return QByteArray("to_char(") + column +
           R"( AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))";
}

// Whether number is one of the series': its length and text before the counter, as written,
// then four digits no lower than the first's. The constraints make it so; a number that is not
// means they were taken off.
bool inSeries(const QString& number, const QString& series) {
    const QString counter = number.right(4);
    return number.size() == series.size() && number.chopped(4) == series.chopped(4) &&
           isSeriesNumber(number) && counter >= series.right(4);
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
    std::function<void()> whileWaiting;
    LedgerWaitNotice notice(wait_, QStringLiteral("ledger ") + name(),
                            QStringLiteral("series ") + series_);
    if (waitsForStation)
        whileWaiting = [&] {
            notice.waiting([this] { return connection_.lockHolder(backendPid_); });
        };
    const std::optional<PgFailure> failed = connection_.exec(sql, params, result, whileWaiting);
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
    default:
        return failure(failed->message);
    }
}

std::optional<LedgerError> PgLedger::chooseSeries() {
    Result series;
    if (std::optional<LedgerError> error =
            exec("SELECT s.first, coalesce((SELECT max(e.number) FROM vantello.events e "
                 "WHERE e.series = s.first), '') FROM vantello.series s ORDER BY s.first",
                 {}, &series)) {
        if (sqlState_ == UndefinedTable)
            return noLedger();
        if (sqlState_ == UndefinedColumn)
            return failure(QStringLiteral("the database's tables vantello.series and "
                                          "vantello.events are not a Vantello ledger's (%1)")
                               .arg(reason(*error)));
        return retrySafe(error);
    }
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

std::optional<LedgerDamage> PgLedger::damageOf(const Result& highest) const {
    const QString number = highest.rows.value(0).value(0);
    if (number.isEmpty() || inSeries(number, series_))
        return std::nullopt;
    return LedgerDamage{
        highest.rows[0].value(1).toInt(),
        QStringLiteral("names %1, not a number of the series %2").arg(number, series_),
        number.toUtf8()};
}

QString PgLedger::damageText(const LedgerDamage& damage) const {
    return failure(QStringLiteral("the event with id %1 %2; no number is handed out until a "
                                  "person mends it (the table's rules were taken off)")
                       .arg(QString::number(damage.line), damage.problem))
        .message;
}

LedgerError PgLedger::noLedger() {
    const QString where = QStringLiteral("the database %1 holds no Vantello ledger in schema "
                                         "vantello")
                              .arg(connection_.database());
    // An older version kept its tables wherever search_path put them, under other names: a
    // ledger begun beside them would issue their numbers again.
    Result older;
    exec("SELECT n.nspname || '.' || c.relname FROM pg_catalog.pg_class c JOIN "
         "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p') AND "
         "c.relname IN ('vantello_series', 'vantello_events') ORDER BY 1",
         {}, &older);
    if (older.rows.isEmpty())
        return failure(where + QStringLiteral(" (start one with vantello-cli ledger init)"));
    QStringList tables;
    for (const QStringList& row : older.rows)
        tables << row.value(0);
    return failure(where + QStringLiteral(", but an older version's tables %1: move their "
                                          "series into it (see \"An older version's tables\" "
                                          "in the ledger's documentation) before starting one")
                               .arg(tables.join(QStringLiteral(" and "))));
}

QString PgLedger::reason(const LedgerError& error) const {
    return error.message.mid(failure({}).message.size());
}

std::optional<LedgerError> PgLedger::retrySafe(std::optional<LedgerError> error) const {
    if (error && !error->stopped && TimedOutStates.contains(sqlState_))
        error->unreachable = true;
    return error;
}

LedgerReservation PgLedger::reserve(const QStringList& targets, const LedgerFirmware& firmware) {
    LedgerReservation reservation;
    for (int tries = 1;; ++tries) {
        reservation = reserveOnce(targets, firmware);
        if (!reservation.error || !RetriedStates.contains(sqlState_))
            return reservation;
        // The server rolled back all of it: a retry is safe, and after the last one so is a
        // run's own retry.
        if (tries == ReservationTries) {
            reservation.error->unreachable = true;
            return reservation;
        }
    }
}

LedgerReservation PgLedger::reserveOnce(const QStringList& targets,
                                        const LedgerFirmware& firmware) {
    LedgerReservation reservation;
    if (wait_.stopRequested()) {
        reservation.error = stoppedError(QStringLiteral("stopped"));
        return reservation;
    }
    if ((reservation.error = chooseSeries()))
        return reservation;
    // The guard ends the transaction on the connection itself, so the statement's error code
    // stays for reserve to read.
    const PgTransactionGuard transaction(connection_);
    const auto rollBack = [&](std::optional<LedgerError> error) {
        reservation.error = retrySafe(std::move(error));
        return reservation;
    };
    // The series' row lock makes every other station's reservation wait for this one's commit,
    // so the highest number read here is the highest ever issued; the constraints refuse a
    // number twice should anything else go wrong.
    Result backend;
    Result highest;
    if (std::optional<LedgerError> error = exec(BeginReservation, {}, &backend))
        return rollBack(error);
    backendPid_ = backend.rows.value(0).value(0);
    if (std::optional<LedgerError> error =
            exec("SELECT first FROM vantello.series WHERE first = $1 FOR UPDATE", {series_},
                 nullptr, true))
        return rollBack(error);
    if (std::optional<LedgerError> error = exec(HighestNumber, {series_}, &highest, true))
        return rollBack(error);
    if (const std::optional<LedgerDamage> damage = damageOf(highest))
        return rollBack(LedgerError{damageText(*damage)});
    // The lock may come free just as a stop cancels the wait: the run has ended, it takes no
    // number.
    if (wait_.stopRequested())
        return rollBack(stoppedError(QStringLiteral("stopped before a number was reserved")));
    const SeriesNumbers numbers =
        nextNumbers(series_, highest.rows.value(0).value(0), targets.size(), newSeriesCommand());
    if (numbers.refusal) {
        LedgerError end = failure(*numbers.refusal);
        end.seriesEnd = true;
        return rollBack(end);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < targets.size(); ++i)
        if (std::optional<LedgerError> error = appendEvent(
                {numbers.numbers[i], LedgerState::Reserved, now, host_, targets[i], firmware},
                EventValues))
            return rollBack(error);
    // A commit whose answer was lost may have gone through: those numbers then stay reserved
    // with no outcome, and none is handed out again.
    if ((reservation.error = retrySafe(exec("COMMIT", {}))))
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
        // number has one outcome. The database refuses an outcome for a number never reserved.
        std::optional<LedgerError> error =
            retrySafe(appendEvent(entry, EventValues + " ON CONFLICT (series, number) WHERE "
                                                       "state <> 'reserved' DO NOTHING"));
        if (!error) {
            lostSince_.reset();
            return std::nullopt;
        }
        if (sqlState_ == ForeignKeyViolation)
            return failure(QStringLiteral("%1 was never reserved in series %2: its outcome is "
                                          "not recorded")
                               .arg(number, series_));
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
    Result highest;
    if ((contents.error = chooseSeries()) ||
        (contents.error = exec("SELECT first, " + utcText("created") +
                                   " , host FROM vantello.series WHERE first = $1",
                               {series_}, &series)))
        return contents;
    const QByteArray eventsQuery = QByteArray("SELECT number, state, ") + utcText("time") +
                                   ", host, target, file, file_crc32, forced FROM "
                                   "vantello.events WHERE series = $1 ORDER BY id";
    if ((contents.error = exec(eventsQuery, {series_}, &events)) ||
        (contents.error = exec(HighestNumber, {series_}, &highest)))
        return contents;
    const QStringList& row = series.rows.value(0);
    contents.series = row.value(0);
    contents.created = timeOf(row.value(1));
    contents.host = row.value(2);
    for (const QStringList& event : events.rows)
        contents.entries << LedgerEntry{event[0],         stateOf(event[1]),
                                        timeOf(event[2]), event[3],
                                        event[4],         {event[5], event[6], event[7]}};
    contents.highest = highest.rows.value(0).value(0);
    if (const std::optional<LedgerDamage> damage = damageOf(highest)) {
        contents.damaged << *damage;
        contents.warnings << damageText(*damage);
    }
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
    // One transaction: the series arrives with its whole history or not at all. The tables are
    // made only where they are missing, so that a second series needs no right but to insert.
    Result made;
    const PgTransactionGuard transaction(connection_);
    std::optional<LedgerError> error = exec("BEGIN", {});
    if (!error)
        error = exec("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = 'vantello' AND "
                     "tablename = 'events'",
                     {}, &made);
    if (!error && made.rows.isEmpty())
        error = exec(Schema, {});
    bool seriesTaken = false;
    if (!error) {
        error = exec("INSERT INTO vantello.series (first, created, host) VALUES ($1, $2, $3)",
                     {ledger.series, ledgerTimeText(ledger.created), ledger.host});
        seriesTaken = error && sqlState_ == UniqueViolation;
    }
    series_ = ledger.series;
    for (qsizetype i = 0; !error && i < ledger.entries.size(); ++i)
        if ((error = appendEvent(ledger.entries[i], EventValues)))
            error = failure(QStringLiteral("the event %1 of %2 (%3 on %4) is refused: %5")
                                .arg(QString::number(i + 1), ledger.entries[i].number,
                                     ledgerStateWord(ledger.entries[i].state),
                                     ledgerTimeText(ledger.entries[i].time), reason(*error)));
    if (error) {
        connection_.rollbackOpenTransaction();
        return seriesTaken ? overlap(ledger.series) : error;
    }
    return exec("COMMIT", {});
}

LedgerError PgLedger::overlap(const QString& first) {
    Result other;
    exec("SELECT first FROM vantello.series WHERE left(first, -4) = left($1, -4)", {first}, &other);
    const QString existing = other.rows.value(0).value(0);
    if (existing.isEmpty() || existing == first)
        return failure(QStringLiteral("the database already holds series %1").arg(first));
    return failure(QStringLiteral("series %1 would issue the numbers of series %2, which the "
                                  "database holds (the same text before the four digits), even "
                                  "once that one is used up: a new series needs other text "
                                  "before its counter")
                       .arg(first, existing));
}
