#include "production/PgConnection.h"

#include "platform/EventPump.h"
#include "production/PgConnectionString.h"

#include <QCoreApplication>

#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace {
using SteadyClock = std::chrono::steady_clock;

// How long opening a connection may take before the server counts as unreachable.
constexpr auto ConnectTimeout = std::chrono::seconds(10);
// How often a wait looks at the stop request.
constexpr int PollMs = 100;
// How long a cancelled statement may take to end before the connection is dropped: a frozen
// server never answers, and the stop must not wait for it.
constexpr auto CancelBound = std::chrono::seconds(2);
// The longest the lookup of the lock's holder may take.
constexpr auto LookupLimit = std::chrono::seconds(2);

// Client keepalives, so that a server gone from the network is noticed in about 25 s
// (10 s idle, then 3 probes 5 s apart) and unacknowledged data gives up after 20 s. A connection
// string that sets them keeps its own.
const char* const KeepaliveKeywords[] = {"keepalives", "keepalives_idle", "keepalives_interval",
                                         "keepalives_count", "tcp_user_timeout"};
const char* const KeepaliveValues[] = {"1", "10", "5", "3", "20000"};

// libpq's message on one line: it may run over several, the later ones indented.
QString oneLine(const char* message) {
    QStringList lines = QString::fromUtf8(message).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join(QStringLiteral("; "));
}

// What the server said went wrong, without the statement's text that libpq adds to it.
const char* serverMessage(const PGresult* answer) {
    const char* primary = PQresultErrorField(answer, PG_DIAG_MESSAGE_PRIMARY);
    return primary ? primary : PQresultErrorMessage(answer);
}

PgFailureKind kindOf(const QString& sqlState) {
    if (sqlState == u"42P01")
        return PgFailureKind::UndefinedTable;
    if (sqlState == u"42703")
        return PgFailureKind::UndefinedColumn;
    if (sqlState == u"23505")
        return PgFailureKind::UniqueViolation;
    return PgFailureKind::Other;
}
} // namespace

PgConnection::PgConnection(QString uri, LedgerWait wait, QString host, EventPump& pump)
    : uri_(std::move(uri)), wait_(wait), host_(std::move(host)), pump_(pump) {}

PgConnection::~PgConnection() {
    disconnect();
}

void PgConnection::disconnect() {
    if (conn_)
        PQfinish(conn_);
    conn_ = nullptr;
}

QString PgConnection::told(const char* message) const {
    return scrubbed(oneLine(message), uri_);
}

bool PgConnection::serverReady(int fd, short events) const {
    // The event loop runs first, so that a stop signal reaches the stop request while the
    // console waits for the server.
    pump_.processPending();
    pollfd ready{fd, events, 0};
    return ::poll(&ready, 1, PollMs) > 0;
}

void PgConnection::pause() const {
    serverReady(-1, 0);
}

bool PgConnection::stopDue() {
    if (!wait_.stopRequested())
        return false;
    const auto now = SteadyClock::now();
    if (!stopSeen_)
        stopSeen_ = now;
    return now - *stopSeen_ >= grace_;
}

bool PgConnection::closedWhileIdle() const {
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
        return false;
    pollfd ready{PQsocket(conn_), POLLIN, 0};
    return ::poll(&ready, 1, 0) != 0;
}

std::optional<PgFailure> PgConnection::connect() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK && !closedWhileIdle())
        return std::nullopt;
    disconnect();
    const QByteArray uri = libpqConnectionString(uri_).toUtf8();
    char* unreadable = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(uri.constData(), &unreadable))
        PQconninfoFree(options);
    if (unreadable) {
        PgFailure failure{PgFailureKind::Unreadable,
                          {},
                          QStringLiteral("the connection string cannot be read: ") +
                              told(unreadable)};
        PQfreemem(unreadable);
        return failure;
    }
    // libpq reads the password from the URI, PGPASSWORD or the password file as it always does;
    // the connection is opened step by step so that a stop ends the wait.
    // The keepalives come before the connection string, which overrides them. The connection
    // carries the station's name (unless the string names it otherwise), so that a station
    // waiting for this one's reservation can say whom it waits for.
    const QByteArray station = QStringLiteral("%1 (pid %2) on %3")
                                   .arg(QCoreApplication::applicationName())
                                   .arg(::getpid())
                                   .arg(host_)
                                   .toUtf8();
    QList<const char*> keywords(std::begin(KeepaliveKeywords), std::end(KeepaliveKeywords));
    QList<const char*> values(std::begin(KeepaliveValues), std::end(KeepaliveValues));
    keywords << "dbname"
             << "fallback_application_name" << nullptr;
    values << uri.constData() << station.constData() << nullptr;
    conn_ = PQconnectStartParams(keywords.constData(), values.constData(), 1);
    const auto deadline = SteadyClock::now() + answerLimit_.value_or(ConnectTimeout);
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (conn_ && PQstatus(conn_) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        if (stopDue()) {
            disconnect();
            return PgFailure{
                PgFailureKind::Stopped, {}, QStringLiteral("stopped while connecting")};
        }
        if (SteadyClock::now() > deadline) {
            disconnect();
            return PgFailure{
                PgFailureKind::Lost, {}, QStringLiteral("the server did not answer in time")};
        }
        if (serverReady(PQsocket(conn_), polling == PGRES_POLLING_READING ? POLLIN : POLLOUT))
            polling = PQconnectPoll(conn_);
    }
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        PgFailure failure{PgFailureKind::Lost,
                          {},
                          QStringLiteral("cannot connect: ") +
                              told(conn_ ? PQerrorMessage(conn_) : "no memory")};
        disconnect();
        return failure;
    }
    // The server's notices ("already exists, skipping") are no business of the console.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    return std::nullopt;
}

void PgConnection::cancelInBackground() const {
    if (PGcancel* cancel = PQgetCancel(conn_))
        std::thread([cancel] {
            char buffer[256];
            PQcancel(cancel, buffer, sizeof buffer);
            PQfreeCancel(cancel);
        }).detach();
}

std::optional<PgFailure> PgConnection::exec(const QByteArray& sql, const QStringList& params,
                                            Result* result,
                                            const std::function<void()>& whileWaiting) {
    if (std::optional<PgFailure> failure = connect())
        return failure;
    QList<QByteArray> values;
    QList<const char*> pointers;
    for (const QString& param : params)
        values << param.toUtf8();
    for (const QByteArray& value : values)
        pointers << value.constData();
    // Without parameters the text may hold several statements (the schema).
    const bool sent = params.isEmpty()
                          ? PQsendQuery(conn_, sql.constData()) == 1
                          : PQsendQueryParams(conn_, sql.constData(), int(pointers.size()), nullptr,
                                              pointers.constData(), nullptr, nullptr, 0) == 1;
    const auto lost = [this] {
        PgFailure failure{PgFailureKind::Lost,
                          {},
                          QStringLiteral("lost the server: ") + told(PQerrorMessage(conn_))};
        disconnect();
        return failure;
    };
    if (!sent)
        return lost();
    std::optional<SteadyClock::time_point> cancelled;
    const auto began = SteadyClock::now();
    std::optional<PgFailure> failure;
    // Each statement of the text has its answer; each is waited for, never PQgetResult.
    for (;;) {
        while (PQisBusy(conn_)) {
            const auto now = SteadyClock::now();
            if (whileWaiting)
                whileWaiting();
            if (!cancelled && stopDue()) {
                // The server rolls the statement back and the connection stays usable, if the
                // server answers at all.
                cancelInBackground();
                cancelled = now;
            }
            // A commit whose answer is lost this way may have gone through: its numbers then
            // stay reserved with no outcome, and none is handed out again.
            if (cancelled && now - *cancelled >= CancelBound) {
                disconnect();
                return PgFailure{PgFailureKind::Stopped,
                                 {},
                                 QStringLiteral("stopped; the server did not answer")};
            }
            if (answerLimit_ && now - began >= *answerLimit_) {
                disconnect();
                return PgFailure{
                    PgFailureKind::Lost, {}, QStringLiteral("the server did not answer in time")};
            }
            if (serverReady(PQsocket(conn_), POLLIN) && PQconsumeInput(conn_) == 0)
                return lost();
        }
        PGresult* const answer = PQgetResult(conn_);
        if (!answer)
            break;
        const ExecStatusType status = PQresultStatus(answer);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failure) {
            const QString sqlState =
                QString::fromLatin1(PQresultErrorField(answer, PG_DIAG_SQLSTATE));
            failure = cancelled
                          ? PgFailure{PgFailureKind::Stopped, sqlState, QStringLiteral("stopped")}
                          : PgFailure{kindOf(sqlState), sqlState, told(serverMessage(answer))};
        } else if (result) {
            result->affected += QByteArray(PQcmdTuples(answer)).toLongLong();
            for (int row = 0; row < PQntuples(answer); ++row) {
                QStringList fields;
                for (int column = 0; column < PQnfields(answer); ++column)
                    fields << QString::fromUtf8(PQgetvalue(answer, row, column));
                result->rows << fields;
            }
        }
        PQclear(answer);
    }
    if (PQstatus(conn_) == CONNECTION_BAD)
        return lost();
    return failure;
}

QString PgConnection::database() const {
    return conn_ ? QString::fromUtf8(PQdb(conn_)) : QString();
}

void PgConnection::rollbackOpenTransaction() {
    if (!conn_)
        return;
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR)
        exec("ROLLBACK", {});
}

QString PgConnection::lockHolder(const QString& backendPid) const {
    // A second, short connection asks the server whose transaction blocks this one's. It ends
    // on a stop, and gives up after a moment on a server that does not answer.
    PgConnection lookup(uri_, wait_, host_, pump_);
    lookup.answerLimit_ = LookupLimit;
    Result holder;
    if (lookup.exec("SELECT application_name FROM pg_stat_activity WHERE pid = ANY "
                    "(pg_blocking_pids($1::int)) AND application_name <> '' LIMIT 1",
                    {backendPid}, &holder) ||
        holder.rows.isEmpty())
        return QStringLiteral("another station");
    return holder.rows[0][0];
}
