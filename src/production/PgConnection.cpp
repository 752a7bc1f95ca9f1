#include "production/PgConnection.h"

#include "platform/EventPump.h"

#include <QCoreApplication>

#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

namespace {
using SteadyClock = std::chrono::steady_clock;

// How long opening a connection may take before the server counts as unreachable.
constexpr auto ConnectTimeout = std::chrono::seconds(10);
// How often a wait looks at the stop request.
constexpr int PollMs = 100;
// After this long a statement's wait calls its onLongWait.
constexpr auto LongWait = std::chrono::seconds(2);

// libpq's message on one line: it may run over several, the later ones indented.
QString oneLine(const char* message) {
    QStringList lines = QString::fromUtf8(message).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join(QStringLiteral("; "));
}

// What the server said went wrong, without the statement's text that libpq adds to it.
QString serverMessage(const PGresult* answer) {
    const char* primary = PQresultErrorField(answer, PG_DIAG_MESSAGE_PRIMARY);
    return oneLine(primary ? primary : PQresultErrorMessage(answer));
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

std::optional<PgFailure> PgConnection::connect() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK)
        return std::nullopt;
    disconnect();
    // libpq reads the password from the URI, PGPASSWORD or the password file as it always does;
    // the connection is opened step by step so that a stop ends the wait.
    // The connection carries the station's name (unless the URI names it otherwise), so that a
    // station waiting for this one's reservation can say whom it waits for.
    const QByteArray uri = uri_.toUtf8();
    const QByteArray station = QStringLiteral("%1 (pid %2) on %3")
                                   .arg(QCoreApplication::applicationName())
                                   .arg(::getpid())
                                   .arg(host_)
                                   .toUtf8();
    const char* const keywords[] = {"dbname", "fallback_application_name", nullptr};
    const char* const values[] = {uri.constData(), station.constData(), nullptr};
    conn_ = PQconnectStartParams(keywords, values, 1);
    const auto deadline = SteadyClock::now() + ConnectTimeout;
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (conn_ && PQstatus(conn_) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        if (wait_.stopRequested()) {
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
                              oneLine(conn_ ? PQerrorMessage(conn_) : "no memory")};
        disconnect();
        return failure;
    }
    // The server's notices ("already exists, skipping") are no business of the console.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    return std::nullopt;
}

std::optional<PgFailure> PgConnection::exec(const QByteArray& sql, const QStringList& params,
                                            Result* result,
                                            const std::function<void()>& onLongWait) {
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
    bool cancelled = false;
    bool told = false;
    const auto began = SteadyClock::now();
    while (sent && PQisBusy(conn_)) {
        if (onLongWait && !told && SteadyClock::now() - began >= LongWait) {
            onLongWait();
            told = true;
        }
        if (!cancelled && wait_.stopRequested()) {
            // The server rolls the statement back; the connection stays usable.
            if (PGcancel* cancel = PQgetCancel(conn_)) {
                char buffer[256];
                PQcancel(cancel, buffer, sizeof buffer);
                PQfreeCancel(cancel);
            }
            cancelled = true;
        }
        if (serverReady(PQsocket(conn_), POLLIN) && PQconsumeInput(conn_) == 0)
            break;
    }
    const auto lost = [this] {
        PgFailure failure{PgFailureKind::Lost,
                          {},
                          QStringLiteral("lost the server: ") + oneLine(PQerrorMessage(conn_))};
        disconnect();
        return failure;
    };
    if (!sent || PQstatus(conn_) == CONNECTION_BAD)
        return lost();
    std::optional<PgFailure> failure;
    while (PGresult* answer = PQgetResult(conn_)) {
        const ExecStatusType status = PQresultStatus(answer);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failure) {
            const QString sqlState =
                QString::fromLatin1(PQresultErrorField(answer, PG_DIAG_SQLSTATE));
            failure = cancelled
                          ? PgFailure{PgFailureKind::Stopped, sqlState, QStringLiteral("stopped")}
                          : PgFailure{kindOf(sqlState), sqlState, serverMessage(answer)};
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

QString PgConnection::lockHolder() const {
    // A second, short connection asks the server whose transaction blocks this one's. It may
    // hold up a stop for its connect timeout, once.
    const QByteArray uri = uri_.toUtf8();
    const char* const keywords[] = {"dbname", "connect_timeout", nullptr};
    const char* const values[] = {uri.constData(), "2", nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    QString holder = QStringLiteral("another station");
    if (PQstatus(conn) == CONNECTION_OK) {
        const QByteArray waiting = QByteArray::number(PQbackendPID(conn_));
        const char* const params[] = {waiting.constData()};
        PGresult* answer =
            PQexecParams(conn,
                         "SELECT application_name FROM pg_stat_activity WHERE pid = ANY "
                         "(pg_blocking_pids($1::int)) AND application_name <> '' LIMIT 1",
                         1, nullptr, params, nullptr, nullptr, 0);
        if (PQresultStatus(answer) == PGRES_TUPLES_OK && PQntuples(answer) == 1)
            holder = QString::fromUtf8(PQgetvalue(answer, 0, 0));
        PQclear(answer);
    }
    PQfinish(conn);
    return holder;
}
