// The ledger's PostgreSQL store against a real server that the test starts itself.
#include "ThrowawayPgServer.h"
#include "production/FileLedger.h"
#include "production/PgLedger.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <QRegularExpression>
#include <QScopeGuard>

#include <libpq-fe.h>
#include <signal.h>
#include <thread>

namespace {
const QString Password = ThrowawayPgServer::password();
const LedgerFirmware Firmware{QStringLiteral("fw.mot"), QStringLiteral("0A1B2C3D")};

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
} // namespace

class TestPgLedger : public QObject {
    Q_OBJECT

    ThrowawayPgServer server_;

    QString newDatabase() { return server_.newDatabase(); }

private slots:
    void initTestCase() {
        const bool started = server_.start();
        // In CI a server that cannot be started is a failure, never a skip.
        if (!started && qEnvironmentVariableIsEmpty("CI"))
            QSKIP("no PostgreSQL server could be started (install postgresql-15)");
        QVERIFY2(started, "the PostgreSQL server could not be started");
    }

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
        PGresult* result = PQexec(conn, "DELETE FROM vantello_events");
        QCOMPARE(PQresultStatus(result), PGRES_FATAL_ERROR);
        PQclear(result);
        PQfinish(conn);
    }

    // Four stations, each on its own connection and host name, 25 printers one at a time.
    void stationsShareOneSeries() {
        const QString db = newDatabase();
        QCOMPARE(PgLedger(db).init(QStringLiteral("26C0001")), std::nullopt);
        QList<QStringList> issued(4);
        std::vector<std::thread> stations;
        for (int s = 0; s < 4; ++s)
            stations.emplace_back([&, s] {
                PgLedger ledger(db, {}, {}, QStringLiteral("host%1").arg(s % 2));
                for (int i = 0; i < 25; ++i)
                    issued[s]
                        << ledger.reserve({QStringLiteral("lan:%1").arg(i)}, Firmware).numbers;
            });
        for (std::thread& station : stations)
            station.join();
        QSet<QString> all;
        for (const QStringList& numbers : issued)
            for (const QString& number : numbers)
                all.insert(number);
        QCOMPARE(all.size(), 100);
        for (int i = 1; i <= 100; ++i)
            QVERIFY(all.contains(QStringLiteral("26C%1").arg(i, 4, 10, QChar(u'0'))));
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
        PGconn* const holding = holdSeries(db, "SELECT * FROM vantello_series FOR UPDATE");
        QVERIFY(holding);

        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QProcess stamp;
        stamp.start(qEnvironmentVariable("VANTELLO_BIN_DIR") + QStringLiteral("/vantello-cli"),
                    {QStringLiteral("stamp"), QStringLiteral("--ledger"), db,
                     QStringLiteral("--lan"),
                     QStringLiteral("127.0.0.1:%1").arg(printer.serverPort())});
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
        PGconn* const holding = holdSeries(db, "SELECT * FROM vantello_series FOR UPDATE");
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
            holdSeries(db, "LOCK TABLE vantello_series, vantello_events IN ACCESS EXCLUSIVE MODE");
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
        const QString db = newDatabase();
        QCOMPARE(PgLedger(db).import(before), std::nullopt);
        QVERIFY(PgLedger(db).import(before)->message.contains(u"already holds"));
        const LedgerContents after = PgLedger(db).read();
        QCOMPARE(after.entries.size(), before.entries.size());
        for (qsizetype i = 0; i < before.entries.size(); ++i)
            QCOMPARE(after.entries[i].json(), before.entries[i].json());
        QCOMPARE(after.created, before.created);
        QCOMPARE(PgLedger(db).reserve({QStringLiteral("lan:a")}, Firmware).numbers,
                 QStringList{QStringLiteral("26C0003")});
    }
};

QTEST_GUILESS_MAIN(TestPgLedger)
#include "tst_pg_ledger.moc"
