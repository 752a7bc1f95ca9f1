// The ledger's PostgreSQL store against a real server that the test starts itself.
#include "ThrowawayPgServer.h"
#include "production/FileLedger.h"
#include "production/PgLedger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <QRegularExpression>
#include <QScopeGuard>

#include <libpq-fe.h>
#include <signal.h>
#include <thread>

namespace {
using Login = ThrowawayPgServer::Login;
const QString Password = ThrowawayPgServer::password();
const LedgerFirmware Firmware{QStringLiteral("fw.mot"), QStringLiteral("0A1B2C3D")};

// The console stamping the printer listening on printer, with its number from ledger.
void startStamp(QProcess& stamp, const QString& ledger, const QTcpServer& printer) {
    stamp.start(qEnvironmentVariable("VANTELLO_BIN_DIR") + QStringLiteral("/vantello-cli"),
                {QStringLiteral("stamp"), QStringLiteral("--ledger"), ledger,
                 QStringLiteral("--lan"),
                 QStringLiteral("127.0.0.1:%1").arg(printer.serverPort())});
}

// A connection that holds the series' row, as another station's reservation does.
PGconn* holdSeries(const QString& db, const char* lock) {
    PGconn* holder = PQconnectdb(
        (db + QStringLiteral("&application_name=vantello-cli (pid 77) on st-b")).toUtf8());
    PQclear(PQexec(holder, "BEGIN"));
    PGresult* locked = PQexec(holder, lock);
    if (PQresultStatus(locked) != PGRES_TUPLES_OK && PQresultStatus(locked) != PGRES_COMMAND_OK) {
        PQfinish(holder);
        holder = nullptr;
    }
    PQclear(locked);
    return holder;
}

// The server process of the first connection that waits for a lock, once one does (each query
// in a transaction of its own, since a transaction sees the activity as it first looked); 0
// when none did within 20 s or keepLooking turned false.
int waitingBackend(const QString& db, const std::atomic<bool>& keepLooking = true) {
    PGconn* watcher = PQconnectdb(db.toUtf8());
    int pid = 0;
    for (int tries = 0; pid == 0 && keepLooking && tries < 1000; ++tries) {
        PGresult* waiting =
            PQexec(watcher, "SELECT pid FROM pg_stat_activity WHERE wait_event_type = 'Lock'");
        if (PQntuples(waiting) > 0)
            pid = QByteArray(PQgetvalue(waiting, 0, 0)).toInt();
        PQclear(waiting);
        if (pid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PQfinish(watcher);
    return pid;
}

// The parent of a server process: the postmaster.
int parentOf(int pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression parent(QStringLiteral("PPid:\\s+(\\d+)"));
    return parent.match(QString::fromLatin1(status.readAll())).captured(1).toInt();
}

// The error code of a statement run as a person at psql would run it; "" when it succeeded.
QString sqlState(const QString& uri, const QString& statement) {
    PGconn* conn = PQconnectdb(uri.toUtf8().constData());
    PGresult* result = PQexec(conn, statement.toUtf8().constData());
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const QString code = state ? QString::fromLatin1(state) : QString();
    PQclear(result);
    PQfinish(conn);
    return code;
}

// The first column of the first row a query gives.
QString valueOf(const QString& uri, const QString& query) {
    PGconn* conn = PQconnectdb(uri.toUtf8().constData());
    PGresult* result = PQexec(conn, query.toUtf8().constData());
    const QString value = QString::fromUtf8(PQgetvalue(result, 0, 0));
    PQclear(result);
    PQfinish(conn);
    return value;
}

// A connection in the middle of a reservation: it holds the series' row lock until released.
class SeriesLock {
public:
    explicit SeriesLock(const QString& uri) : conn_(PQconnectdb(uri.toUtf8().constData())) {
        PQclear(PQexec(conn_, "BEGIN"));
        PGresult* locked = PQexec(conn_, "SELECT * FROM vantello.series FOR UPDATE");
        held_ = PQresultStatus(locked) == PGRES_TUPLES_OK;
        PQclear(locked);
    }
    ~SeriesLock() { PQfinish(conn_); }
    bool held() const { return held_; }
    void release() { PQclear(PQexec(conn_, "COMMIT")); }

private:
    PGconn* conn_;
    bool held_ = false;
};

// Waits until as many connections wait for a lock (pg_locks shows every login's waits).
bool waiting(const QString& uri, int count) {
    return QTest::qWaitFor(
        [&] {
            return valueOf(uri, QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted"))
                       .toInt() >= count;
        },
        10000);
}

// The names the stations reserve for, one per station and printer.
QStringList reserveInThreads(int stations, int printers, const QString& uri) {
    QList<QStringList> issued(stations);
    std::vector<std::thread> threads;
    for (int s = 0; s < stations; ++s)
        threads.emplace_back([&, s] {
            PgLedger ledger(uri, {}, {}, QStringLiteral("host%1").arg(s));
            for (int i = 0; i < printers; ++i) {
                const LedgerReservation reservation =
                    ledger.reserve({QStringLiteral("lan:%1").arg(i)}, Firmware);
                issued[s] << (reservation.error ? reservation.error->message
                                                : reservation.numbers.join(u' '));
                if (!reservation.error)
                    ledger.record(reservation.numbers[0], LedgerState::Stamped,
                                  QStringLiteral("lan:%1").arg(i), Firmware);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    QStringList all;
    for (const QStringList& numbers : issued)
        all << numbers;
    all.sort();
    return all;
}

QStringList numbersFrom(int first, int count) {
    QStringList numbers;
    for (int i = first; i < first + count; ++i)
        numbers << QStringLiteral("26C%1").arg(i, 4, 10, QChar(u'0'));
    return numbers;
}

// The database's name in one of the fixture's URIs.
QString databaseOf(const QString& uri) {
    return uri.section(u'/', 3).section(u'?', 0, 0);
}
} // namespace

class TestPgLedger : public QObject {
    Q_OBJECT

    ThrowawayPgServer server_;

    QString newDatabase() { return server_.newDatabase(); }

    // A new database whose owner has begun the series 26C0001 and given the station its grants;
    // the owner's URI, or "" on failure.
    QString begun() {
        const QString db = newDatabase();
        return !db.isEmpty() && !PgLedger(db).init(QStringLiteral("26C0001")) &&
                       ThrowawayPgServer::grantStation(db)
                   ? db
                   : QString();
    }

private slots:
    void initTestCase() { START_PG_SERVER_OR_SKIP(server_); }

    void reservesRecordsAndReports() {
        const QString db = newDatabase();
        QCOMPARE(PgLedger(db).init(QStringLiteral("26c0001")), std::nullopt);
        QVERIFY(PgLedger(db).init(QStringLiteral("26C0001"))->message.contains(u"already holds"));
        PgLedger ledger(db, {}, {}, QStringLiteral("st1"));
        const LedgerReservation first =
            ledger.reserve({QStringLiteral("lan:a"), QStringLiteral("lan:b")}, Firmware);
        QCOMPARE(first.error, std::nullopt);
        QCOMPARE(first.numbers,
                 QStringList({QStringLiteral("26C0001"), QStringLiteral("26C0002")}));
        QCOMPARE(ledger.record(QStringLiteral("26C0001"), LedgerState::Stamped,
                               QStringLiteral("lan:a"), Firmware),
                 std::nullopt);
        const LedgerContents contents = ledger.read();
        QCOMPARE(contents.series, QStringLiteral("26C0001"));
        QCOMPARE(contents.entries.size(), 3);
        QCOMPARE(contents.entries[2].json().value(u"state").toString(), QStringLiteral("stamped"));
        QCOMPARE(contents.entries[0].host, QStringLiteral("st1"));
        QCOMPARE(contents.entries[0].firmware.crc32, Firmware.crc32);
        QCOMPARE(contents.unconfirmed().size(), 1);
        QCOMPARE(contents.next(), QStringLiteral("26C0003"));

        // A second series: the URI alone no longer says which.
        QCOMPARE(PgLedger(db).init(QStringLiteral("27A9998")), std::nullopt);
        QVERIFY(PgLedger(db).read().error->message.contains(u"--series"));
        PgLedger end(db, QStringLiteral("27A9998"));
        QCOMPARE(end.reserve({QStringLiteral("lan:a"), QStringLiteral("lan:b")}, Firmware).numbers,
                 QStringList({QStringLiteral("27A9998"), QStringLiteral("27A9999")}));
        const std::optional<LedgerError> usedUp =
            end.reserve({QStringLiteral("lan:a")}, Firmware).error;
        QVERIFY(usedUp && usedUp->seriesEnd);
        QVERIFY(usedUp->message.endsWith(
            u"start a new series (vantello-cli ledger init URI --first NUMBER)"));
        // With the other used up, the open series is chosen.
        QCOMPARE(PgLedger(db).reserve({QStringLiteral("lan:a")}, Firmware).numbers,
                 QStringList{QStringLiteral("26C0003")});

        // The history is append-only.
        PGconn* conn = PQconnectdb(db.toUtf8().constData());
        PGresult* result = PQexec(conn, "DELETE FROM vantello.events");
        QCOMPARE(PQresultStatus(result), PGRES_FATAL_ERROR);
        PQclear(result);
        PQfinish(conn);
    }

    void stationsShareOneSeries_data() {
        QTest::addColumn<QString>("isolation"); // the database's default; "" for the server's
        QTest::newRow("the server's default") << QString();
        QTest::newRow("SERIALIZABLE as the database's default") << QStringLiteral("serializable");
    }

    // Four stations, each on its own connection and host name, 25 printers one at a time.
    void stationsShareOneSeries() {
        QFETCH(QString, isolation);
        const QString db = begun();
        QVERIFY(!db.isEmpty());
        if (!isolation.isEmpty())
            QVERIFY(ThrowawayPgServer::run(
                db, QStringLiteral("ALTER DATABASE %1 SET default_transaction_isolation = '%2'")
                        .arg(databaseOf(db), isolation)));
        QCOMPARE(reserveInThreads(4, 25, ThrowawayPgServer::as(db, Login::Station)),
                 numbersFrom(1, 100));
    }

    void queuedStationsUnderAnyIsolation_data() {
        QTest::addColumn<QString>("database"); // the database's default isolation; "" none
        QTest::addColumn<QString>("uri");      // the isolation the URI sets; "" none
        QTest::newRow("REPEATABLE READ as the database's default")
            << QStringLiteral("repeatable read") << QString();
        QTest::newRow("SERIALIZABLE as the database's default")
            << QStringLiteral("serializable") << QString();
        QTest::newRow("REPEATABLE READ in the URI")
            << QString() << QStringLiteral("repeatable read");
        QTest::newRow("SERIALIZABLE in the URI") << QString() << QStringLiteral("serializable");
    }

    // Two stations wait for a reservation in progress: whatever isolation the database or the
    // login sets, each reads the other's number once it has the series, and none is issued twice.
    void queuedStationsUnderAnyIsolation() {
        QFETCH(QString, database);
        QFETCH(QString, uri);
        const QString db = begun();
        QVERIFY(!db.isEmpty());
        QString station = ThrowawayPgServer::as(db, Login::Station);
        if (!database.isEmpty())
            QVERIFY(ThrowawayPgServer::run(
                db, QStringLiteral("ALTER DATABASE %1 SET default_transaction_isolation = '%2'")
                        .arg(databaseOf(db), database)));
        if (!uri.isEmpty())
            station += QStringLiteral("&options=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(
                           QStringLiteral("-c default_transaction_isolation=") +
                           QString(uri).replace(u' ', QStringLiteral("\\ "))));
        QCOMPARE(valueOf(station, QStringLiteral("SHOW default_transaction_isolation")),
                 database + uri);
        SeriesLock holder(db);
        QVERIFY(holder.held());
        QStringList numbers;
        std::thread queue([&] { numbers = reserveInThreads(2, 1, station); });
        const bool queued = waiting(db, 2);
        holder.release();
        queue.join();
        QVERIFY(queued);
        QCOMPARE(numbers, numbersFrom(1, 2));
        QCOMPARE(PgLedger(station).read().next(), QStringLiteral("26C0003"));
    }

    // The server goes down hard after the reservation: the outcomes are retried, then given up;
    // the numbers stay reserved and the next run continues after them.
    void serverLostAfterReservation() {
        const QString db = newDatabase();
        QCOMPARE(PgLedger(db).init(QStringLiteral("26C0001")), std::nullopt);
        PgLedger ledger(db);
        ledger.setRetryWindow(std::chrono::seconds(2));
        QCOMPARE(ledger.reserve({QStringLiteral("lan:a"), QStringLiteral("lan:b")}, Firmware)
                     .numbers.size(),
                 2);
        QVERIFY(server_.stop(QStringLiteral("immediate")));
        const std::optional<LedgerError> lost = ledger.record(
            QStringLiteral("26C0001"), LedgerState::Stamped, QStringLiteral("lan:a"), Firmware);
        QVERIFY(server_.restart());
        QVERIFY(lost && lost->unreachable);
        QVERIFY(!lost->message.contains(Password));
        const LedgerContents contents = PgLedger(db).read();
        QCOMPARE(contents.unconfirmed().size(), 2);
        QCOMPARE(PgLedger(db).reserve({QStringLiteral("lan:a")}, Firmware).numbers,
                 QStringList{QStringLiteral("26C0003")});
    }

    // An outcome whose answer was lost is tried again; a try the server had already taken is
    // not written twice.
    void aRetriedOutcomeIsWrittenOnce() {
        const QString db = newDatabase();
        QCOMPARE(PgLedger(db).init(QStringLiteral("26C0001")), std::nullopt);
        PgLedger ledger(db);
        QCOMPARE(ledger.reserve({QStringLiteral("lan:a")}, Firmware).numbers.size(), 1);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(ledger.record(QStringLiteral("26C0001"), LedgerState::Stamped,
                                   QStringLiteral("lan:a"), Firmware),
                     std::nullopt);
        const LedgerContents contents = ledger.read();
        QCOMPARE(contents.entries.size(), 2);
        QCOMPARE(contents.count(LedgerState::Stamped), qsizetype(1));
    }

    // Another station's reservation holds the series: the console says after a while whom it
    // waits for, and SIGTERM ends the wait with nothing reserved and nothing sent. A server
    // frozen (SIGSTOP) while the console waits answers neither the lookup of whom it waits for
    // nor the cancel: the console still ends.
    void aStopEndsTheWaitForAnotherStation_data() {
        QTest::addColumn<bool>("frozen");
        QTest::addColumn<QString>("holder"); // as the note names it
        QTest::newRow("server answering") << false << "vantello-cli (pid 77) on st-b";
        QTest::newRow("server frozen") << true << "another station";
    }
    void aStopEndsTheWaitForAnotherStation() {
        QFETCH(bool, frozen);
        QFETCH(QString, holder);
        const QString db = newDatabase();
        QCOMPARE(PgLedger(db).init(QStringLiteral("26C0001")), std::nullopt);
        PGconn* const holding = holdSeries(db, "SELECT * FROM vantello.series FOR UPDATE");
        QVERIFY(holding);

        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QProcess stamp;
        startStamp(stamp, db, printer);
        QList<int> stopped;
        const auto resume = qScopeGuard([&] {
            for (int pid : stopped)
                ::kill(pid, SIGCONT);
        });
        if (frozen) {
            const int backend = waitingBackend(db);
            QVERIFY(backend != 0);
            stopped << parentOf(backend) << backend;
            for (int pid : stopped)
                QCOMPARE(::kill(pid, SIGSTOP), 0);
        }
        const QString note = QStringLiteral("vantello-cli: ledger %1: %2 holds series 26C0001; "
                                            "waiting for it (Ctrl+C stops)\n")
                                 .arg(PgLedger(db).name(), holder);
        QString err;
        QElapsedTimer waited;
        waited.start();
        while (!err.contains(note) && stamp.state() != QProcess::NotRunning &&
               !waited.hasExpired(20000)) {
            stamp.waitForReadyRead(100);
            err += QString::fromUtf8(stamp.readAllStandardError());
        }
        QVERIFY2(err.contains(note), qPrintable(err));
        stamp.terminate();
        // Within 10 s, with room for a loaded machine.
        QVERIFY(stamp.waitForFinished(20000));
        QCOMPARE(stamp.exitCode(), 130);
        QVERIFY(!printer.hasPendingConnections());
        for (int pid : stopped)
            ::kill(pid, SIGCONT);
        stopped.clear();
        PQfinish(holding);
        QCOMPARE(PgLedger(db).read().entries.size(), 0);
    }

    // A stop comes while another station holds the series and the printers' outcomes are to be
    // written: the printers were loaded, so their outcomes wait for the series all the same.
    void outcomesAreWrittenThroughAStop() {
        const QString db = newDatabase();
        QCOMPARE(PgLedger(db).init(QStringLiteral("26C0001")), std::nullopt);
        std::atomic<bool> stop = false;
        PgLedger ledger(db, {}, {&stop, nullptr});
        const QStringList numbers =
            ledger.reserve({QStringLiteral("lan:a"), QStringLiteral("lan:b")}, Firmware).numbers;
        QCOMPARE(numbers.size(), 2);
        PGconn* const holding = holdSeries(db, "SELECT * FROM vantello.series FOR UPDATE");
        QVERIFY(holding);
        stop = true;
        std::atomic<bool> recording = true;
        std::thread release([&] {
            waitingBackend(db, recording);
            PQclear(PQexec(holding, "COMMIT"));
        });
        const std::optional<LedgerError> stamped =
            ledger.record(numbers[0], LedgerState::Stamped, QStringLiteral("lan:a"), Firmware);
        const std::optional<LedgerError> failed =
            ledger.record(numbers[1], LedgerState::Failed, QStringLiteral("lan:b"), Firmware);
        recording = false;
        release.join();
        PQfinish(holding);
        QVERIFY2(!stamped, qPrintable(stamped ? stamped->message : QString()));
        QVERIFY2(!failed, qPrintable(failed ? failed->message : QString()));
        const LedgerContents contents = PgLedger(db).read();
        QCOMPARE(contents.count(LedgerState::Stamped), qsizetype(1));
        QCOMPARE(contents.count(LedgerState::Failed), qsizetype(1));
        QVERIFY(contents.unconfirmed().isEmpty());
    }

    // A person holds the ledger's tables with psql while ledger init waits for them: Ctrl+C
    // ends it, and no series was begun.
    void ledgerInitStopsOnCtrlC() {
        const QString db = newDatabase();
        QCOMPARE(PgLedger(db).init(QStringLiteral("26C0001")), std::nullopt);
        PGconn* const holding =
            holdSeries(db, "LOCK TABLE vantello.series, vantello.events IN ACCESS EXCLUSIVE MODE");
        QVERIFY(holding);
        QProcess init;
        init.start(qEnvironmentVariable("VANTELLO_BIN_DIR") + QStringLiteral("/vantello-cli"),
                   {QStringLiteral("ledger"), QStringLiteral("init"), db, QStringLiteral("--first"),
                    QStringLiteral("27A0001")});
        QVERIFY(waitingBackend(db) != 0);
        QCOMPARE(::kill(pid_t(init.processId()), SIGINT), 0);
        QVERIFY(init.waitForFinished(20000));
        PQfinish(holding);
        QCOMPARE(init.exitCode(), 130);
        QVERIFY(PgLedger(db, QStringLiteral("27A0001")).read().error);
    }

    // The connection is lost between two printers: ended by an administrator (or a firewall),
    // or by a server restart. The next reservation opens a new one.
    void reconnectsBetweenPrinters_data() {
        QTest::addColumn<bool>("restart");
        QTest::newRow("connection terminated") << false;
        QTest::newRow("server restarted") << true;
    }
    void reconnectsBetweenPrinters() {
        QFETCH(bool, restart);
        const QString db = newDatabase();
        QCOMPARE(PgLedger(db).init(QStringLiteral("26C0001")), std::nullopt);
        PgLedger ledger(db);
        QCOMPARE(ledger.reserve({QStringLiteral("lan:a")}, Firmware).numbers,
                 QStringList{QStringLiteral("26C0001")});
        if (restart) {
            QVERIFY(server_.stop(QStringLiteral("fast")));
            QVERIFY(server_.restart());
        } else {
            PGconn* admin = PQconnectdb(db.toUtf8());
            PGresult* ended = PQexec(admin, "SELECT pg_terminate_backend(pid, 10000) FROM "
                                            "pg_stat_activity WHERE datname = current_database() "
                                            "AND pid <> pg_backend_pid()");
            QCOMPARE(QByteArray(PQgetvalue(ended, 0, 0)), "t");
            PQclear(ended);
            PQfinish(admin);
        }
        const LedgerReservation next = ledger.reserve({QStringLiteral("lan:b")}, Firmware);
        QVERIFY2(!next.error, qPrintable(next.error ? next.error->message : QString()));
        QCOMPARE(next.numbers, QStringList{QStringLiteral("26C0002")});
    }

    // A station lost between BEGIN and COMMIT (its machine frozen, its network gone) holds the
    // series only until the server ends its idle session: another station then reserves the
    // same first number, where the lock wait alone would give up.
    void aLostStationFreesTheSeries() {
        const QString db = begun();
        QVERIFY(!db.isEmpty());
        const QString station = ThrowawayPgServer::as(db, Login::Station);
        PGconn* const holding = holdSeries(db, "SELECT * FROM vantello.series FOR UPDATE");
        QVERIFY(holding);
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QProcess stamp;
        startStamp(stamp, station, printer);
        const auto end = qScopeGuard([&] {
            stamp.kill();
            stamp.waitForFinished();
        });
        // Only a superuser sees what another login's sessions wait for.
        const QString superuser = ThrowawayPgServer::as(db, Login::Superuser);
        QVERIFY(waitingBackend(superuser) != 0);
        // Frozen while its reservation waits: once the lock comes free its session holds it, idle
        // in the transaction, and never answers again.
        QCOMPARE(::kill(static_cast<pid_t>(stamp.processId()), SIGSTOP), 0);
        PQclear(PQexec(holding, "COMMIT"));
        PQfinish(holding);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return valueOf(superuser,
                               QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                              "state = 'idle in transaction'")) == u"1";
            },
            10000));
        const LedgerReservation next =
            PgLedger(station).reserve({QStringLiteral("lan:b")}, Firmware);
        QCOMPARE(next.error, std::nullopt);
        QCOMPARE(next.numbers, QStringList{QStringLiteral("26C0001")});
        QVERIFY(!printer.hasPendingConnections());
    }

    // Refused with nothing reserved: no server, a wrong password, a database that holds no ledger.
    void refusedStores_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("no server") << QStringLiteral("none") << true;
        QTest::newRow("wrong password") << QStringLiteral("password") << true;
        QTest::newRow("something else") << QStringLiteral("other") << false;
    }
    void refusedStores() {
        QFETCH(QString, which);
        QFETCH(bool, unreachable);
        const QString db = newDatabase();
        QString target = db;
        if (which == u"none")
            target = QStringLiteral("postgresql://vantello:%1@/x?host=%2/nowhere")
                         .arg(Password, server_.socketDir());
        else if (which == u"password")
            target = server_.uri(QStringLiteral("postgres"), QStringLiteral("wrong"));
        const LedgerReservation reservation =
            PgLedger(target).reserve({QStringLiteral("lan:a")}, Firmware);
        QVERIFY(reservation.numbers.isEmpty());
        QVERIFY(reservation.error);
        QCOMPARE(reservation.error->unreachable, unreachable);
        QVERIFY(!reservation.error->message.contains(Password));
    }

    void whatTheDatabaseRefuses_data() {
        QTest::addColumn<QString>("login"); // "owner" or "station"
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("sqlState");
        const QString event = QStringLiteral(
            "INSERT INTO vantello.events (series, number, state, time, host, target, file, "
            "file_crc32, forced) VALUES ('26C0001', '%1', '%2', now(), 'psql', 'lan:x', '', '', "
            "'')");
        const QString series =
            QStringLiteral("INSERT INTO vantello.series VALUES ('%1', now(), 'psql')");
        const auto row = [](const char* name, const char* login, const QString& statement,
                            const char* state) {
            QTest::newRow(name) << QString::fromLatin1(login) << statement
                                << QString::fromLatin1(state);
        };
        row("a number in lower case", "owner", event.arg("26c0002", "reserved"), "23514");
        row("a number of another series", "owner", event.arg("26D0005", "reserved"), "23514");
        row("a number of another length", "owner", event.arg("26C00099", "reserved"), "23514");
        row("a number below the first", "owner", event.arg("26C0000", "reserved"), "23514");
        row("a number reserved twice", "owner", event.arg("26C0001", "reserved"), "23505");
        row("an outcome of a number never reserved", "owner", event.arg("26C0002", "stamped"),
            "23503");
        row("a second outcome", "owner", event.arg("26C0001", "failed"), "23505");
        row("an unknown state", "owner", event.arg("26C0002", "reservd"), "23514");
        row("a series in lower case", "owner", series.arg("27a0001"), "23514");
        row("a series over the numbers of another", "owner", series.arg("26C0500"), "23505");
        row("the owner rewriting the history", "owner",
            QStringLiteral("UPDATE vantello.events SET number = '26C0002'"), "P0001");
        row("the owner deleting the history", "owner",
            QStringLiteral("DELETE FROM vantello.events"), "P0001");
        row("a station deleting the history", "station",
            QStringLiteral("DELETE FROM vantello.events"), "42501");
        row("a station rewriting the history", "station",
            QStringLiteral("UPDATE vantello.events SET state = 'failed'"), "42501");
        row("a station emptying the history", "station", QStringLiteral("TRUNCATE vantello.events"),
            "42501");
        row("a station moving the series", "station",
            QStringLiteral("UPDATE vantello.series SET first = '26C0005'"), "P0001");
        row("a station beginning a series", "station", series.arg("27A0001"), "42501");
        row("a station dropping the history", "station",
            QStringLiteral("DROP TABLE vantello.events"), "42501");
        row("a station loosening a rule", "station",
            QStringLiteral("ALTER TABLE vantello.events DROP CONSTRAINT number_in_series"),
            "42501");
    }

    // What a person at psql writes by hand, or a station's login tries, the database refuses
    // itself: the history stays as it was, and the next number is the one after the highest
    // issued, as ledger show says and reserve gives.
    void whatTheDatabaseRefuses() {
        QFETCH(QString, login);
        QFETCH(QString, statement);
        QFETCH(QString, sqlState);
        const QString db = begun();
        QVERIFY(!db.isEmpty());
        const QString station = ThrowawayPgServer::as(db, Login::Station);
        PgLedger ledger(station);
        QCOMPARE(ledger.reserve({QStringLiteral("lan:a")}, Firmware).numbers,
                 QStringList{QStringLiteral("26C0001")});
        QCOMPARE(ledger.record(QStringLiteral("26C0001"), LedgerState::Stamped,
                               QStringLiteral("lan:a"), Firmware),
                 std::nullopt);
        const LedgerContents before = ledger.read();

        QCOMPARE(::sqlState(login == u"owner" ? db : station, statement), sqlState);
        const LedgerContents after = ledger.read();
        QCOMPARE(after.error, std::nullopt);
        QCOMPARE(after.entries.size(), before.entries.size());
        QCOMPARE(after.next(), QStringLiteral("26C0002"));
        QCOMPARE(ledger.reserve({QStringLiteral("lan:b")}, Firmware).numbers,
                 QStringList{QStringLiteral("26C0002")});
    }

    // Where the owner took a rule off and a row broke it, the ledger hands out no number rather
    // than one twice, and ledger show says why.
    void aRuleTakenOffStopsTheLedger() {
        const QString db = begun();
        QVERIFY(!db.isEmpty());
        QVERIFY(ThrowawayPgServer::run(
            db, QStringLiteral("ALTER TABLE vantello.events DROP CONSTRAINT number_in_series; "
                               "INSERT INTO vantello.events (series, number, state, time, host, "
                               "target, file, file_crc32, forced) VALUES ('26C0001', '26c0001', "
                               "'reserved', now(), 'psql', 'lan:x', '', '', '')")));
        PgLedger station(ThrowawayPgServer::as(db, Login::Station));
        const LedgerReservation refused = station.reserve({QStringLiteral("lan:a")}, Firmware);
        QCOMPARE(refused.numbers, QStringList());
        QVERIFY(refused.error && !refused.error->unreachable);
        QVERIFY2(refused.error->message.endsWith(
                     u": the event with id 1 names 26c0001, not a number of the series 26C0001; "
                     u"no number is handed out until a person mends it (the table's rules were "
                     u"taken off)"),
                 qPrintable(refused.error->message));
        const LedgerContents shown = station.read();
        QCOMPARE(shown.next(), std::nullopt);
        QCOMPARE(shown.warnings, QStringList{refused.error->message});
    }

    void aSeriesBesideAnother_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("refusal"); // "" when begun
        const QString overlap = QStringLiteral(
            "series %1 would issue the numbers of series %2, which the database holds (the same "
            "text before the four digits), even once that one is used up: a new series needs "
            "other text before its counter");
        QTest::newRow("further on in a series") << "26C0500" << overlap.arg("26C0500", "26C0001");
        QTest::newRow("in lower case") << "26c0500" << overlap.arg("26C0500", "26C0001");
        QTest::newRow("in a series used up") << "27A0001" << overlap.arg("27A0001", "27A9999");
        QTest::newRow("the same series") << "26C0001"
                                         << "the database already holds series 26C0001";
        QTest::newRow("the same letters, another length") << "26C00001" << QString();
    }

    // Two series never issue one number: a series that shares another's text before the counter
    // is refused, even when the other is used up.
    void aSeriesBesideAnother() {
        QFETCH(QString, first);
        QFETCH(QString, refusal);
        const QString db = begun();
        QVERIFY(!db.isEmpty());
        QCOMPARE(PgLedger(db).init(QStringLiteral("27A9999")), std::nullopt);
        PgLedger usedUp(db, QStringLiteral("27A9999"));
        QCOMPARE(usedUp.reserve({QStringLiteral("lan:a")}, Firmware).numbers.size(), 1);
        const std::optional<LedgerError> made = PgLedger(db).init(first);
        QCOMPARE(made ? made->message : QString(),
                 refusal.isEmpty()
                     ? QString()
                     : QStringLiteral("ledger %1: %2").arg(PgLedger(db).name(), refusal));
    }

    // A DBA's habit: a schema of its own for each login, first in its search path. Every login
    // still finds the one ledger, and a station cannot begin another.
    void oneSchemaPerLogin() {
        const QString db = newDatabase();
        QVERIFY(!db.isEmpty());
        // Only a superuser makes a schema for another login.
        QVERIFY(ThrowawayPgServer::run(
            ThrowawayPgServer::as(db, Login::Superuser),
            QStringLiteral("CREATE SCHEMA AUTHORIZATION vantello; CREATE SCHEMA AUTHORIZATION "
                           "station")));
        QCOMPARE(PgLedger(db).init(QStringLiteral("26C0001")), std::nullopt);
        QVERIFY(ThrowawayPgServer::grantStation(db));
        const QString station = ThrowawayPgServer::as(db, Login::Station);
        QCOMPARE(PgLedger(station).reserve({QStringLiteral("lan:a")}, Firmware).numbers,
                 QStringList{QStringLiteral("26C0001")});
        QCOMPARE(PgLedger(db).read().entries.size(), 1);
        const std::optional<LedgerError> refused =
            PgLedger(station).init(QStringLiteral("27A0001"));
        QVERIFY(refused && refused->message.endsWith(u"permission denied for table series"));
    }

    // A server that gives up a statement (statement_timeout, lock_timeout) has reserved nothing:
    // the run may simply be tried again.
    void aTimeoutIsRetrySafe() {
        const QString db = begun();
        QVERIFY(!db.isEmpty());
        SeriesLock holder(db);
        QVERIFY(holder.held());
        PgLedger impatient(ThrowawayPgServer::as(db, Login::Station) +
                           QStringLiteral("&options=-c%20statement_timeout%3D300"));
        const LedgerReservation reservation =
            impatient.reserve({QStringLiteral("lan:a")}, Firmware);
        holder.release();
        QVERIFY(reservation.error);
        QVERIFY2(
            reservation.error->message.endsWith(u"canceling statement due to statement timeout"),
            qPrintable(reservation.error->message));
        QVERIFY(reservation.error->unreachable && !reservation.error->stopped);
        QCOMPARE(impatient.reserve({QStringLiteral("lan:a")}, Firmware).numbers,
                 QStringList{QStringLiteral("26C0001")});
    }

    // A person's transaction that locks the history, then the series, while a station holds the
    // series and waits for the history: the server ends the station's reservation as a
    // deadlock, and the station tries again once the person's transaction is done.
    void aDeadlockIsTriedAgain() {
        const QString db = begun();
        QVERIFY(!db.isEmpty());
        PGconn* person = PQconnectdb(db.toUtf8().constData());
        PQclear(PQexec(person, "BEGIN"));
        PGresult* locked = PQexec(person, "LOCK TABLE vantello.events IN EXCLUSIVE MODE");
        QCOMPARE(PQresultStatus(locked), PGRES_COMMAND_OK);
        PQclear(locked);
        LedgerReservation reservation;
        std::thread station([&] {
            reservation = PgLedger(ThrowawayPgServer::as(db, Login::Station))
                              .reserve({QStringLiteral("lan:a")}, Firmware);
        });
        // The station waits first, so its own check (after deadlock_timeout, 1 s) finds the
        // cycle and the server ends its transaction, not the person's.
        const bool stationWaits = waiting(db, 1);
        PQsendQuery(person, "SELECT * FROM vantello.series FOR UPDATE");
        while (PGresult* result = PQgetResult(person))
            PQclear(result);
        PQclear(PQexec(person, "COMMIT"));
        station.join();
        PQfinish(person);
        QVERIFY(stationWaits);
        QCOMPARE(reservation.error, std::nullopt);
        QCOMPARE(reservation.numbers, QStringList{QStringLiteral("26C0001")});
    }

    // Stations behind PgBouncer in transaction pooling, as many plants run it: two stations of
    // three printers share its server connections and get distinct numbers.
    void throughPgBouncer() {
        const QString program = QStringLiteral("/usr/sbin/pgbouncer");
        if (!QFile::exists(program) && qEnvironmentVariableIsEmpty("CI"))
            QSKIP("pgbouncer is not installed (scripts/install-deps installs it)");
        const QString db = begun();
        QVERIFY(!db.isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QFile users(dir.filePath(QStringLiteral("users")));
        QVERIFY(users.open(QIODevice::WriteOnly));
        users.write(QStringLiteral("\"station\" \"%1\"\n").arg(Password).toUtf8());
        users.close();
        QFile config(dir.filePath(QStringLiteral("pgbouncer.ini")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("[databases]\n* = host=%1\n[pgbouncer]\nlisten_addr = "
                                    "127.0.0.1\nlisten_port = %2\nunix_socket_dir =\nauth_type = "
                                    "scram-sha-256\nauth_file = %3\npool_mode = transaction\n"
                                    "default_pool_size = 2\n")
                         .arg(server_.socketDir(), QString::number(port), users.fileName())
                         .toUtf8());
        config.close();
        for (QFile* file : {&users, &config})
            file->setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther);
        QProcess bouncer;
        // Like the server, the pooler refuses to run as root.
        if (::geteuid() == 0)
            bouncer.start(QStringLiteral("runuser"),
                          {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                           program, QStringLiteral("-q"), config.fileName()});
        else
            bouncer.start(program, {QStringLiteral("-q"), config.fileName()});
        const QString pooled = QStringLiteral("postgresql://station:%1@127.0.0.1:%2/%3")
                                   .arg(Password, QString::number(port), databaseOf(db));
        QVERIFY(QTest::qWaitFor([&] { return PQping(pooled.toUtf8().constData()) == PQPING_OK; },
                                10000));
        const QStringList numbers = reserveInThreads(2, 3, pooled);
        bouncer.terminate();
        bouncer.waitForFinished(5000);
        QCOMPARE(numbers, numbersFrom(1, 6));
        QCOMPARE(PgLedger(db).read().count(LedgerState::Stamped), qsizetype(6));
    }

    // ledger import closes the file under its lock: its last line names the database, and the
    // file hands out no more numbers; a torn last line is named and left out. A failed import
    // leaves the file as it was, still in use.
    void importsAFileLedger() {
        QTemporaryDir files;
        const QString file = files.filePath(QStringLiteral("ledger.jsonl"));
        QCOMPARE(initLedger(file, QStringLiteral("26C0001"), QStringLiteral("st1")), std::nullopt);
        FileLedger source(file);
        QCOMPARE(source.reserve({QStringLiteral("lan:a"), QStringLiteral("lan:b")}, Firmware)
                     .numbers.size(),
                 2);
        QCOMPARE(source.record(QStringLiteral("26C0002"), LedgerState::Failed,
                               QStringLiteral("lan:b"), Firmware),
                 std::nullopt);
        const LedgerContents before = source.read();
        const QByteArray tornLine = "{\"number\":\"26C0003\",\"state\":\"res";
        QFile torn(file);
        QVERIFY(torn.open(QIODevice::Append));
        torn.write(tornLine);
        torn.close();
        const auto bytes = [&] {
            QFile read(file);
            return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
        };
        const QByteArray live = bytes();

        const QString taken = newDatabase();
        QCOMPARE(PgLedger(taken).init(QStringLiteral("26C0001")), std::nullopt);
        PgLedger refusing(taken);
        QStringList warnings;
        const std::optional<LedgerError> failed = source.moveTo(
            refusing.name(), [&](const LedgerContents& c) { return refusing.import(c); }, warnings);
        QVERIFY(failed && failed->message.endsWith(u"the database already holds series 26C0001"));
        QCOMPARE(bytes(), live);

        const QString db = newDatabase();
        PgLedger target(db);
        warnings.clear();
        QCOMPARE(
            source.moveTo(
                target.name(), [&](const LedgerContents& c) { return target.import(c); }, warnings),
            std::nullopt);
        QCOMPARE(warnings, QStringList{file +
                                       QStringLiteral(": line 5 is incomplete (a write was "
                                                      "interrupted) and is not imported: ") +
                                       QString::fromUtf8(tornLine)});
        const LedgerContents after = PgLedger(db).read();
        QCOMPARE(after.entries.size(), before.entries.size());
        for (qsizetype i = 0; i < before.entries.size(); ++i)
            QCOMPARE(after.entries[i].json(), before.entries[i].json());
        QCOMPARE(after.created, before.created);
        QCOMPARE(PgLedger(db).reserve({QStringLiteral("lan:a")}, Firmware).numbers,
                 QStringList{QStringLiteral("26C0003")});

        // The file is closed: a station still pointed at it is refused, and told where to go.
        const QByteArray closed = bytes();
        QVERIFY(closed.startsWith(live.chopped(tornLine.size())));
        QVERIFY(!closed.contains(Password.toUtf8()));
        const LedgerReservation refused = source.reserve({QStringLiteral("lan:c")}, Firmware);
        QCOMPARE(refused.numbers, QStringList());
        QVERIFY(refused.error && !refused.error->unreachable);
        QVERIFY2(refused.error->message.startsWith(file +
                                                   QStringLiteral(": its series moved to "
                                                                  "the database ") +
                                                   target.name() + QStringLiteral(" on ")),
                 qPrintable(refused.error->message));
        QVERIFY(refused.error->message.endsWith(
            u"(vantello-cli ledger import): the file hands out no number; use --ledger with the "
            u"database"));
        QCOMPARE(source.read().warnings, QStringList{refused.error->message});
        QCOMPARE(source
                     .moveTo(
                         target.name(), [&](const LedgerContents& c) { return target.import(c); },
                         warnings)
                     ->message,
                 refused.error->message);
        QCOMPARE(bytes(), closed);
    }
};

QTEST_GUILESS_MAIN(TestPgLedger)
#include "tst_pg_ledger.moc"
