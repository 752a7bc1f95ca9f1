// The ledger's PostgreSQL store against a real server that the test starts itself: a throwaway
// cluster in a temporary folder, its socket there too, run as "nobody" when the test runs as
// root since the server refuses root.
#include "production/FileLedger.h"
#include "production/PgLedger.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <libpq-fe.h>
#include <thread>
#include <unistd.h>

namespace {
const QString Password = QStringLiteral("s3cret-pw");
const LedgerFirmware Firmware{QStringLiteral("fw.mot"), QStringLiteral("0A1B2C3D")};

QString pgProgram(const QString& name) {
    const QString debian = QStringLiteral("/usr/lib/postgresql/15/bin/") + name;
    return QFile::exists(debian) ? debian : name;
}
} // namespace

class TestPgLedger : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString data_;
    int databases_ = 0;

    // Runs a server program as the cluster's owner; true when it exited 0.
    bool runAsOwner(const QString& program, const QStringList& arguments) {
        QStringList command{pgProgram(program)};
        command << arguments;
        if (::geteuid() == 0)
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"),
                                  QStringLiteral("nobody"), QStringLiteral("--")} +
                      command;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(command.first(), command.mid(1));
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    bool startServer() {
        return runAsOwner(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), data_, QStringLiteral("-l"),
             dir_.filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("-o"),
             QStringLiteral("-k %1 -c listen_addresses='' -c fsync=off").arg(dir_.path()),
             QStringLiteral("start")});
    }
    bool stopServer(const QString& mode) {
        return runAsOwner(QStringLiteral("pg_ctl"),
                          {QStringLiteral("-D"), data_, QStringLiteral("-m"), mode,
                           QStringLiteral("-w"), QStringLiteral("stop")});
    }
    QString uri(const QString& database, const QString& password = Password) const {
        return QStringLiteral("postgresql://vantello:%1@/%2?host=%3")
            .arg(password, database, dir_.path());
    }
    // A new empty database for one test.
    QString newDatabase() {
        const QString name = QStringLiteral("t%1").arg(++databases_);
        PGconn* conn = PQconnectdb(uri(QStringLiteral("postgres")).toUtf8().constData());
        PQclear(PQexec(conn, QStringLiteral("CREATE DATABASE %1").arg(name).toUtf8().constData()));
        PQfinish(conn);
        return uri(name);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777));
        QFile pw(dir_.filePath(QStringLiteral("pw")));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write(Password.toUtf8());
        pw.close();
        pw.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        data_ = dir_.filePath(QStringLiteral("data"));
        const bool started =
            runAsOwner(QStringLiteral("initdb"),
                       {QStringLiteral("-D"), data_, QStringLiteral("-U"),
                        QStringLiteral("vantello"), QStringLiteral("--pwfile=") + pw.fileName(),
                        QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"),
                        QStringLiteral("UTF8"), QStringLiteral("--no-sync")}) &&
            startServer();
        // In CI a server that cannot be started is a failure, never a skip.
        if (!started && qEnvironmentVariableIsEmpty("CI"))
            QSKIP("no PostgreSQL server could be started (install postgresql-15)");
        QVERIFY2(started, "the PostgreSQL server could not be started");
    }
    void cleanupTestCase() {
        if (!data_.isEmpty())
            stopServer(QStringLiteral("immediate"));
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
        QVERIFY(end.reserve({QStringLiteral("lan:a")}, Firmware).error);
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
        QVERIFY(stopServer(QStringLiteral("immediate")));
        const std::optional<LedgerError> lost = ledger.record(
            QStringLiteral("26C0001"), LedgerState::Stamped, QStringLiteral("lan:a"), Firmware);
        QVERIFY(startServer());
        QVERIFY(lost && lost->unreachable);
        QVERIFY(!lost->message.contains(Password));
        const LedgerContents contents = PgLedger(db).read();
        QCOMPARE(contents.unconfirmed().size(), 2);
        QCOMPARE(PgLedger(db).reserve({QStringLiteral("lan:a")}, Firmware).numbers,
                 QStringList{QStringLiteral("26C0003")});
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
                         .arg(Password, dir_.path());
        else if (which == u"password")
            target = uri(QStringLiteral("postgres"), QStringLiteral("wrong"));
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
