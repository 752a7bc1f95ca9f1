// One connection to the ledger's PostgreSQL server, as a careful libpq client keeps it: opened
// step by step with client keepalives, every wait made through the event pump and ended by a
// stop within a bound, each failure sorted once by its SQLSTATE into a kind the store acts on,
// and libpq's messages scrubbed of the password before anyone sees them.
#pragma once

#include "production/LedgerStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class EventPump;
struct pg_conn;

// What went wrong with a statement, sorted once; the store turns it into its message.
enum class PgFailureKind {
    Lost,            // the server could not be reached or the connection broke
    Stopped,         // a stop ended the wait
    Unreadable,      // libpq cannot read the connection string
    UndefinedTable,  // 42P01
    UndefinedColumn, // 42703
    UniqueViolation, // 23505
    Other,
};

struct PgFailure {
    PgFailureKind kind = PgFailureKind::Other;
    QString sqlState; // "" when the server gave none
    QString message;  // one line, without the statement's text or a password
};

class PgConnection {
public:
    struct Result {
        QList<QStringList> rows;
        qsizetype affected = 0;
    };

    // uri: the connection string as the user gave it; host: the machine's name, in the name the
    // connection gives itself.
    PgConnection(QString uri, LedgerWait wait, QString host, EventPump& pump);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs sql ($1 ... with params; without params it may hold several statements). A
    // connection is opened first when there is none, or when the server closed it while it was
    // idle (a restart, an administrator, a firewall). whileWaiting is called at every turn of
    // the wait for the answer.
    std::optional<PgFailure> exec(const QByteArray& sql, const QStringList& params,
                                  Result* result = nullptr,
                                  const std::function<void()>& whileWaiting = {});

    // Rolls back the transaction open on the connection, if one is: a lost connection was rolled
    // back by the server and is not opened again for it.
    void rollbackOpenTransaction();

    // How long statements go on after a stop before they are cancelled: 0 but while a printer's
    // outcome is written.
    void setStopGrace(std::chrono::milliseconds grace) { grace_ = grace; }
    // Whether a stop came and its grace has passed.
    bool stopDue();

    // Who holds the lock the server process backendPid waits for, as that station named itself,
    // asked on a second, short connection. The process is the one pg_backend_pid() names: behind
    // a pooler the connection's own pid is the pooler's.
    QString lockHolder(const QString& backendPid) const;

    // The database the connection is open on; "" when none is open.
    QString database() const;

    // Waits a moment through the event pump, so that a stop signal reaches the stop request.
    void pause() const;

private:
    std::optional<PgFailure> connect();
    // Whether the server has closed the idle connection: it says nothing unasked, so anything
    // to read then is its farewell.
    bool closedWhileIdle() const;
    // Waits up to a poll interval for the socket (fd -1: only waits).
    bool serverReady(int fd, short events) const;
    // Asks the server to cancel the statement, on a thread of its own: PQcancel blocks on a
    // frozen server.
    void cancelInBackground() const;
    // libpq's message on one line, scrubbed of the password.
    QString told(const char* message) const;
    void disconnect();

    QString uri_;
    LedgerWait wait_;
    QString host_;
    EventPump& pump_;
    pg_conn* conn_ = nullptr;
    std::chrono::milliseconds grace_{0};
    std::optional<std::chrono::steady_clock::time_point> stopSeen_;
    // The longest a connect or a statement may wait; none for a statement unless set.
    std::optional<std::chrono::milliseconds> answerLimit_;
};

// Guards a transaction: when it goes, it rolls back what is still open, and nothing else.
class PgTransactionGuard {
public:
    explicit PgTransactionGuard(PgConnection& connection) : connection_(connection) {}
    ~PgTransactionGuard() { connection_.rollbackOpenTransaction(); }
    PgTransactionGuard(const PgTransactionGuard&) = delete;
    PgTransactionGuard& operator=(const PgTransactionGuard&) = delete;

private:
    PgConnection& connection_;
};
