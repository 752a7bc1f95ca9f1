// One connection to the ledger's PostgreSQL server, as a careful libpq client keeps it: opened
// step by step, every wait made through the event pump and ended by a stop within a bound, each
// failure sorted once by its SQLSTATE into a kind the store acts on.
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
    UndefinedTable,  // 42P01
    UndefinedColumn, // 42703
    UniqueViolation, // 23505
    Other,
};

struct PgFailure {
    PgFailureKind kind = PgFailureKind::Other;
    QString sqlState; // "" when the server gave none
    QString message;  // one line, without the statement's text
};

class PgConnection {
public:
    struct Result {
        QList<QStringList> rows;
        qsizetype affected = 0;
    };

    // host: the machine's name, in the name the connection gives itself.
    PgConnection(QString uri, LedgerWait wait, QString host, EventPump& pump);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs sql ($1 ... with params; without params it may hold several statements), opening the
    // connection first when there is none. onLongWait is called once when the answer has not
    // come after a while.
    std::optional<PgFailure> exec(const QByteArray& sql, const QStringList& params,
                                  Result* result = nullptr,
                                  const std::function<void()>& onLongWait = {});

    // Who holds the lock this connection waits for, as that station named itself, asked on a
    // second, short connection.
    QString lockHolder() const;

    // Waits a moment through the event pump, so that a stop signal reaches the stop request.
    void pause() const;

    void disconnect();

private:
    std::optional<PgFailure> connect();
    // Waits up to a poll interval for the socket (fd -1: only waits).
    bool serverReady(int fd, short events) const;

    QString uri_;
    LedgerWait wait_;
    QString host_;
    EventPump& pump_;
    pg_conn* conn_ = nullptr;
};
