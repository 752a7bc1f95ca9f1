// The password the station asks for, against a PostgreSQL server the test starts with password
// login: asked only when the server wants one that libpq does not have, and, added in memory to
// the connection string, the one that opens the ledger.
#include "ThrowawayPgServer.h"
#include "production/PgLedger.h"
#include "station/LedgerPassword.h"

#include <QTest>

class TestLedgerPassword : public QObject {
    Q_OBJECT

    ThrowawayPgServer server_;
    QString withoutPassword_;

private slots:
    void initTestCase() {
        START_PG_SERVER_OR_SKIP(server_);
        const QString db = server_.newDatabase();
        QVERIFY(!db.isEmpty());
        withoutPassword_ =
            QString(db).replace(":" + ThrowawayPgServer::password() + "@", QStringLiteral("@"));
        // No password file of the machine's may answer for the test.
        qputenv("PGPASSFILE", QTemporaryDir().filePath("none").toUtf8());
        qunsetenv("PGPASSWORD");
    }

    void askedOnlyWhenLibpqHasNone() {
        QVERIFY(ledgerWantsPassword(withoutPassword_));
        QVERIFY(!ledgerWantsPassword(
            ledgerWithPassword(withoutPassword_, ThrowawayPgServer::password())));
        QVERIFY(!ledgerWantsPassword("/srv/line3/26C.jsonl"));
        qputenv("PGPASSWORD", ThrowawayPgServer::password().toUtf8());
        QVERIFY(!ledgerWantsPassword(withoutPassword_));
        qunsetenv("PGPASSWORD");
    }

    void theGivenPasswordOpensTheLedger() {
        const QString connection =
            ledgerWithPassword(withoutPassword_, ThrowawayPgServer::password());
        const std::optional<LedgerError> error = PgLedger(connection).init("26C0001");
        QVERIFY2(!error, qPrintable(error ? error->message : QString()));
        QCOMPARE(PgLedger(connection).read().series, QString("26C0001"));
    }
};

QTEST_GUILESS_MAIN(TestLedgerPassword)
#include "tst_ledger_password.moc"
