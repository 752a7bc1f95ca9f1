// The database ledger's connection strings as plain functions: which --ledger arguments name a
// database, what a person is shown of one, and libpq's messages scrubbed of its password.
#include "production/PgConnectionString.h"

#include <QTest>

class TestPgConnectionString : public QObject {
    Q_OBJECT

private slots:
    void namesADatabase_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<bool>("database");
        QTest::newRow("URI") << "postgresql://op@db/l" << true;
        QTest::newRow("short scheme") << "postgres://op@db/l" << true;
        QTest::newRow("upper case") << "POSTGRESQL://op:pw@db/l" << true;
        QTest::newRow("mixed case") << "Postgres://db/l" << true;
        QTest::newRow("keyword/value") << "host=db dbname=l password=pw" << true;
        QTest::newRow("keyword/value, spaces") << "  dbname = l" << true;
        QTest::newRow("file") << "ledger.jsonl" << false;
        QTest::newRow("file with =") << "/srv/run=1/ledger.jsonl" << false;
        QTest::newRow("relative file with =") << "./a=b" << false;
    }
    void namesADatabase() {
        QFETCH(QString, ledger);
        QFETCH(bool, database);
        QCOMPARE(isDatabaseLedger(ledger), database);
    }

    void showsNoPassword_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("secrets"); // none may show, in the name or a message
        QTest::newRow("user part") << "postgresql://op:pw@db.plant/ledger"
                                   << "postgresql://op@db.plant/ledger" << QStringList{"pw"};
        QTest::newRow("port, parameters") << "postgres://op@db:5433/l?sslmode=require&password=pw9"
                                          << "postgresql://op@db:5433/l" << QStringList{"pw9"};
        QTest::newRow("upper-case scheme") << "POSTGRESQL://op:Secret1@db/l"
                                           << "postgresql://op@db/l" << QStringList{"Secret1"};
        QTest::newRow("? in the password") << "postgresql://qm:ab?cd@host/db"
                                           << "postgresql://qm@host/db" << QStringList{"ab?cd"};
        QTest::newRow("encoded password")
            << "postgresql://op:p%40ss@db/l"
            << "postgresql://op@db/l" << QStringList{"p%40ss", "p@ss"};
        QTest::newRow("encoded key") << "postgresql://op@db/l?pass%77ord=hidden7"
                                     << "postgresql://op@db/l" << QStringList{"hidden7"};
        QTest::newRow("sslpassword") << "postgresql://op@db/l?sslpassword=keypw5"
                                     << "postgresql://op@db/l" << QStringList{"keypw5"};
        QTest::newRow("socket folder")
            << "postgresql://op:pw2@/l?host=/run/pg&port=5433"
            << "postgresql://op@/l?host=/run/pg&port=5433" << QStringList{"pw2"};
        QTest::newRow("IPv6") << "postgresql://op:pw3@[::1]:5433/l"
                              << "postgresql://op@[::1]:5433/l" << QStringList{"pw3"};
        QTest::newRow("keyword/value")
            << "host=db port=5433 user=op dbname=l password='it\\'s 8' sslpassword=kp8"
            << "postgresql://op@db:5433/l" << QStringList{"it's 8", "it\\'s 8", "kp8"};
        QTest::newRow("no password") << "postgresql://op@db/l"
                                     << "postgresql://op@db/l" << QStringList();
        // libpq cannot read these, and its message echoes them: shown as given, masked.
        QTest::newRow("malformed URI") << "postgresql://vt:secret@[::1/line3"
                                       << "postgresql://vt:***@[::1/line3" << QStringList{"secret"};
        QTest::newRow("bad percent escape")
            << "postgresql://vt:secret%zz@db/l"
            << "postgresql://vt:***@db/l" << QStringList{"secret%zz"};
        QTest::newRow("unknown parameter")
            << "postgresql://op@db/l?password=pw4&x=1"
            << "postgresql://op@db/l?password=***&x=1" << QStringList{"pw4"};
        QTest::newRow("unterminated quote") << "host=db password='open9"
                                            << "host=db password=***" << QStringList{"open9"};
    }
    void showsNoPassword() {
        QFETCH(QString, ledger);
        QFETCH(QString, shown);
        QFETCH(QStringList, secrets);
        QCOMPARE(maskedUri(ledger), shown);
        QCOMPARE(maskedUri(ledger, QStringLiteral("vantello")), shown + " (schema vantello)");
        // A message that echoes the string, or the password decoded, keeps neither.
        const QString message = scrubbed(
            QStringLiteral("invalid URI: \"%1\"; %2").arg(ledger, secrets.join(u' ')), ledger);
        for (const QString& secret : secrets)
            QVERIFY2(!message.contains(secret), qPrintable(message));
    }

    void libpqTakesTheSchemeInLowerCase() {
        QCOMPARE(libpqConnectionString("POSTGRES://Op@Db/L"), "postgres://Op@Db/L");
        QCOMPARE(libpqConnectionString("host=Db"), "host=Db");
    }
};

QTEST_GUILESS_MAIN(TestPgConnectionString)
#include "tst_pg_connection_string.moc"
