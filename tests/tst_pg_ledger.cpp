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

#include <libpq-fe.h>
#include <thread>

namespace {
const QString Password = ThrowawayPgServer::password();
const LedgerFirmware Firmware{QStringLiteral("fw.mot"), QStringLiteral("0A1B2C3D")};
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
    // waits for, and SIGTERM ends the wait with nothing reserved and nothing sent.
    void aStopEndsTheWaitForAnotherStation() {
        const QString db = newDatabase();
        QCOMPARE(PgLedger(db).init(QStringLiteral("26C0001")), std::nullopt);
        PGconn* holder = PQconnectdb(
            (db + QStringLiteral("&application_name=vantello-cli (pid 77) on st-b")).toUtf8());
        QCOMPARE(PQstatus(holder), CONNECTION_OK);
        PQclear(PQexec(holder, "BEGIN"));
        PGresult* locked = PQexec(holder, "SELECT * FROM vantello_series FOR UPDATE");
        QCOMPARE(PQresultStatus(locked), PGRES_TUPLES_OK);
        PQclear(locked);

        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QProcess stamp;
        stamp.start(qEnvironmentVariable("VANTELLO_BIN_DIR") + QStringLiteral("/vantello-cli"),
                    {QStringLiteral("stamp"), QStringLiteral("--ledger"), db,
                     QStringLiteral("--lan"),
                     QStringLiteral("127.0.0.1:%1").arg(printer.serverPort())});
        const QString masked = PgLedger(db).name();
        const QString note = QStringLiteral("vantello-cli: ledger %1: vantello-cli (pid 77) on "
                                            "st-b holds series 26C0001; waiting for it (Ctrl+C "
                                            "stops)\n")
                                 .arg(masked);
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
        QVERIFY(stamp.waitForFinished(20000));
        PQfinish(holder);
        QCOMPARE(stamp.exitCode(), 130);
        QVERIFY(!printer.hasPendingConnections());
        QCOMPARE(PgLedger(db).read().entries.size(), 0);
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

    void masksPasswords_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("shown");
        QTest::newRow("user part") << "postgresql://op:pw@db.plant/ledger"
                                   << "postgresql://op:***@db.plant/ledger";
        QTest::newRow("parameter") << "postgres://op@db/l?sslmode=require&password=pw&x=1"
                                   << "postgres://op@db/l?sslmode=require&password=***&x=1";
        QTest::newRow("none") << "postgresql://op@db/l"
                              << "postgresql://op@db/l";
    }
    void masksPasswords() {
        QFETCH(QString, uri);
        QFETCH(QString, shown);
        QCOMPARE(PgLedger(uri).name(), shown);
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
