// The ledger in a PostgreSQL database through the real program: vantello-cli stamp, load and
// ledger init|show|import as processes against simulated LAN printers and a throwaway server
// the test starts: stations on one series and on two hosts, a password that must show nowhere,
// stores refused before anything is sent, the server lost in the middle of a load, and a file
// ledger moved into the database.
#include "E2ESample.h"
#include "FileBytes.h"
#include "ThrowawayPgServer.h"
#include "sim/PrinterModel.h"
#include "sim/TcpFace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
const QString Password = ThrowawayPgServer::password();

struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

QString cli() {
    return qEnvironmentVariable("VANTELLO_BIN_DIR") + QStringLiteral("/vantello-cli");
}

// The environment of a run: no password from the test's own environment or home, so each run
// has only the one it is given.
QProcessEnvironment cleanEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PGPASSWORD"));
    env.insert(QStringLiteral("PGPASSFILE"), QStringLiteral("/nonexistent"));
    return env;
}

// Runs vantello-cli to its end while the test's event loop serves the simulated printers.
Ran run(const QStringList& arguments, const QProcessEnvironment& env = cleanEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(cli(), arguments);
    if (!process.waitForStarted() ||
        !QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 90000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QStringList lines(const QString& text) {
    return text.split(u'\n', Qt::SkipEmptyParts);
}

QJsonObject jsonOf(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QStringList numbersFrom(const QString& first, int count) {
    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers << first.chopped(4) +
                       QString::number(first.right(4).toInt() + i).rightJustified(4, u'0');
    return numbers;
}

// Runs SQL as the database's owner; the first column of every row it gives.
QString sql(const QString& uri, const QString& query) {
    PGconn* conn = PQconnectdb(uri.toUtf8().constData());
    PGresult* result = PQexec(conn, query.toUtf8().constData());
    QStringList rows;
    for (int row = 0; row < PQntuples(result); ++row)
        rows << QString::fromUtf8(PQgetvalue(result, row, 0));
    PQclear(result);
    PQfinish(conn);
    return rows.join(u'\n');
}

// Every row of the ledger's tables, as PostgreSQL prints a row.
QString ledgerRows(const QString& uri) {
    return sql(uri, QStringLiteral("SELECT s::text FROM vantello.series s UNION ALL "
                                   "SELECT e::text FROM vantello.events e"));
}

// The database's tables and how many events the ledger holds, to show that nothing changed.
QString snapshot(const QString& uri) {
    return sql(uri, QStringLiteral("SELECT schemaname || '.' || tablename FROM pg_tables WHERE "
                                   "schemaname IN ('public', 'vantello') ORDER BY 1")) +
           u'/' + sql(uri, QStringLiteral("SELECT count(*) FROM vantello.events"));
}

// Simulated printers on loopback ports, each holding what it received.
class Printers {
public:
    explicit Printers(int count, const Misbehaviour& misbehaviour = {}) {
        for (int i = 0; i < count; ++i) {
            models_.push_back(std::make_unique<PrinterModel>());
            models_.back()->setMisbehaviour(misbehaviour);
            faces_.push_back(std::make_unique<TcpFace>(*models_.back()));
            started_ = faces_.back()->start(QHostAddress::LocalHost, 0) && started_;
        }
    }
    bool started() const { return started_; }
    QString lan(int i) const { return QStringLiteral("127.0.0.1:%1").arg(faces_[i]->port()); }
    // The printer a "lan:..." target names; -1 for none.
    int at(const QString& target) const {
        for (int i = 0; i < int(faces_.size()); ++i)
            if (target == QStringLiteral("lan:") + lan(i))
                return i;
        return -1;
    }
    PrinterReport report(int i) const { return models_[i]->report(); }
    // --lan for each printer from the first to last.
    QStringList lanArguments(int first, int last) const {
        QStringList arguments;
        for (int i = first; i <= last; ++i)
            arguments << QStringLiteral("--lan") << lan(i);
        return arguments;
    }

private:
    std::vector<std::unique_ptr<PrinterModel>> models_;
    std::vector<std::unique_ptr<TcpFace>> faces_;
    bool started_ = true;
};
} // namespace

class TestE2EPgLedger : public QObject {
    Q_OBJECT

    ThrowawayPgServer server_;
    quint16 tlsPort_ = 0;
    QTemporaryDir dir_;
    int files_ = 0;

    QString newPath(const QString& name) {
        return dir_.filePath(QStringLiteral("%1%2").arg(++files_).arg(name));
    }

    // A new database holding the series 26C0001, begun through the console; "" on failure.
    QString newLedger() {
        const QString db = server_.newDatabase();
        const Ran init = run({"ledger", "init", db, "--first", "26C0001"});
        return init.exitCode == 0 && init.out.isEmpty() && init.err.isEmpty() ? db : QString();
    }

    // ledger show --json of the whole history; an empty object when it failed.
    static QJsonObject shown(const QString& ledger) {
        const Ran show = run({"ledger", "show", ledger, "--json", "--since", "2000-01-01"});
        return show.exitCode == 0 ? jsonOf(show.out) : QJsonObject();
    }

    // The URI as the program shows it: user, host, port and database, no password and no other
    // parameter.
    static QString masked(QString uri) {
        static const QRegularExpression password(QStringLiteral("^(postgresql://[^:@/]*):[^@]*@"));
        static const QRegularExpression others(QStringLiteral("[?&](?!host=|port=)[^&]*"));
        return uri.replace(password, QStringLiteral("\\1@")).replace(others, QString()) +
               QStringLiteral(" (schema vantello)");
    }

    // The database of a URI made by the server, over TCP to "host" with TLS that verifies the
    // server's certificate.
    QString overTls(const QString& uri, const QString& host = QStringLiteral("localhost")) const {
        return QStringLiteral("postgresql://vantello:%1@%2:%3/%4?sslmode=verify-full&"
                              "sslrootcert=%5")
            .arg(Password, host, QString::number(tlsPort_),
                 uri.section(u'/', 3).section(u'?', 0, 0), server_.certificate());
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("VANTELLO_BIN_DIR"))
            QSKIP("VANTELLO_BIN_DIR names the built programs; CTest sets it");
        // Beside its socket the server takes TLS on a loopback port.
        QTcpServer free;
        QVERIFY(free.listen(QHostAddress::LocalHost));
        tlsPort_ = free.serverPort();
        free.close();
        server_.setSettings({false, tlsPort_, true});
        START_PG_SERVER_OR_SKIP(server_);
    }

    // Four stations of 25 printers each, all at once. A stamp takes some 15 s of the printer's
    // own pauses, so each station stamps its printers as five runs of five at a time: twenty
    // processes, each with its own connection, reserve at the same moment.
    void stationsShareOneSeries_data() {
        QTest::addColumn<QStringList>("hosts"); // each station's host; none: this machine
        QTest::newRow("one host") << QStringList();
        QTest::newRow("two hosts") << QStringList{"st-a", "st-b", "st-a", "st-b"};
    }

    void stationsShareOneSeries() {
        QFETCH(QStringList, hosts);
        if (!hosts.isEmpty() && ::geteuid() != 0)
            QSKIP("only root gives a process a host name of its own (unshare --uts)");
        const QString db = newLedger();
        QVERIFY(!db.isEmpty());
        const int stations = 4;
        const int runs = 5;
        const int batch = 5;
        const Printers printers(stations * runs * batch);
        QVERIFY(printers.started());
        std::vector<std::unique_ptr<QProcess>> loaders;
        for (int r = 0; r < stations * runs; ++r) {
            QStringList command = QStringList{cli(), "stamp", "--ledger", db, "--json"} +
                                  printers.lanArguments(r * batch, (r + 1) * batch - 1);
            if (!hosts.isEmpty())
                command = QStringList{"unshare", "--uts", "sh", "-c",
                                      "hostname " + hosts[r / runs] + " && exec \"$0\" \"$@\""} +
                          command;
            loaders.push_back(std::make_unique<QProcess>());
            loaders.back()->setProcessEnvironment(cleanEnvironment());
            loaders.back()->start(command.takeFirst(), command);
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto& loader : loaders)
                    if (loader->state() != QProcess::NotRunning)
                        return false;
                return true;
            },
            120000));

        QStringList numbers;
        for (const auto& loader : loaders) {
            const QString err = QString::fromUtf8(loader->readAllStandardError());
            QVERIFY2(loader->exitCode() == 0, qPrintable(err));
            QVERIFY2(!err.contains("error") && !err.contains("warning"), qPrintable(err));
            const QStringList records = lines(QString::fromUtf8(loader->readAllStandardOutput()));
            QCOMPARE(records.size(), batch);
            // A run's printers have consecutive numbers in the order given.
            const QString first = jsonOf(records[0])["serial_no"].toString();
            const QStringList run = numbersFrom(first, batch);
            for (int i = 0; i < batch; ++i) {
                const QJsonObject record = jsonOf(records[i]);
                QCOMPARE(record["result"].toString(), "ok");
                QCOMPARE(record["serial_no"].toString(), run[i]);
                const int printer = printers.at(record["target"].toString());
                QVERIFY2(printer >= 0, qPrintable(records[i]));
                QCOMPARE(printers.report(printer).serialNumbers, QStringList{run[i]});
            }
            numbers << run;
        }
        numbers.sort();
        QCOMPARE(numbers, numbersFrom("26C0001", stations * runs * batch));

        const QJsonObject ledger = shown(db);
        QCOMPARE(ledger["issued"].toInt(), 100);
        QCOMPARE(ledger["stamped"].toInt(), 100);
        QCOMPARE(ledger["unconfirmed"].toArray(), QJsonArray());
        QCOMPARE(ledger["next"].toString(), "26C0101");
        QMap<QString, int> states;
        QSet<QString> seenHosts;
        for (const QJsonValue& event : ledger["records"].toArray()) {
            ++states[event["state"].toString()];
            seenHosts << event["host"].toString();
        }
        QCOMPARE(states, (QMap<QString, int>{{"reserved", 100}, {"stamped", 100}}));
        const QStringList expected =
            hosts.isEmpty() ? QStringList{QSysInfo::machineHostName()} : hosts;
        QCOMPARE(seenHosts, QSet<QString>(expected.cbegin(), expected.cend()));
    }

    // The password, however libpq is given it, shows in no output, record or table. (A load's
    // output is looked at where the server is lost during one, the refusals' where they are
    // refused.)
    void aPasswordShowsNowhere_data() {
        QTest::addColumn<QString>("given"); // "uri", "tls", "PGPASSWORD" or "PGPASSFILE"
        QTest::newRow("in the URI") << "uri";
        QTest::newRow("in the URI, over TLS verify-full") << "tls";
        QTest::newRow("PGPASSWORD") << "PGPASSWORD";
        QTest::newRow("PGPASSFILE") << "PGPASSFILE";
    }

    void aPasswordShowsNowhere() {
        QFETCH(QString, given);
        QProcessEnvironment env = cleanEnvironment();
        const QString initialised = server_.newDatabase();
        const QString imported = server_.newDatabase();
        QVERIFY(!initialised.isEmpty() && !imported.isEmpty());
        QString uri = given == u"tls" ? overTls(initialised) : initialised;
        QString target = given == u"tls" ? overTls(imported) : imported;
        if (given != u"uri" && given != u"tls") {
            uri.remove(u':' + Password);
            target.remove(u':' + Password);
        }
        if (given == u"PGPASSWORD")
            env.insert("PGPASSWORD", Password);
        if (given == u"PGPASSFILE") {
            const QString passFile = newPath("pgpass");
            QVERIFY(write(passFile, "*:*:*:vantello:" + Password.toUtf8() + '\n'));
            QVERIFY(QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner));
            env.insert("PGPASSFILE", passFile);
        }
        const QString file = newPath("ledger.jsonl");
        QCOMPARE(run({"ledger", "init", file, "--first", "27A0001"}).exitCode, 0);
        const Printers printers(1);
        QVERIFY(printers.started());

        const QList<QStringList> runs{
            {"ledger", "init", uri, "--first", "26C0001"},
            {"stamp", "--ledger", uri, "--json", "--lan", printers.lan(0)},
            {"ledger", "show", uri},
            {"ledger", "show", uri, "--json", "--since", "2000-01-01"},
            {"ledger", "import", file, target}};
        QString output;
        QJsonObject ledger;
        for (const QStringList& arguments : runs) {
            const Ran ran = run(arguments, env);
            QVERIFY2(ran.exitCode == 0, qPrintable(arguments.join(u' ') + u'\n' + ran.err));
            output += ran.out + ran.err;
            if (arguments.contains("--since"))
                ledger = jsonOf(ran.out);
        }
        QCOMPARE(printers.report(0).serialNumbers, QStringList{"26C0001"});
        QCOMPARE(ledger["ledger"].toString(), masked(uri));
        QCOMPARE(ledger["stamped"].toInt(), 1);
        const QString rows = ledgerRows(initialised) + ledgerRows(imported);
        QVERIFY(rows.contains("26C0001") && rows.contains("27A0001"));
        QVERIFY2(!output.contains(Password), qPrintable(output));
        QVERIFY2(!rows.contains(Password), qPrintable(rows));
    }

    // Every form of connection string libpq takes is a database, never a file, and its
    // password shows nowhere: not in the report, the JSON, or libpq's own messages about a
    // string it cannot read (which echo the string).
    void everyConnectionStringForm_data() {
        // {db}, {dir}, {port} and {pw} stand for the database, the socket's folder, the port and
        // the password.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("user"); // as shown; "" for a string libpq cannot read
        QTest::newRow("upper-case scheme")
            << "POSTGRESQL://vantello:{pw}@/{db}?host={dir}&port={port}"
            << "vantello";
        QTest::newRow("postgres://") << "postgres://vantello:{pw}@/{db}?host={dir}&port={port}"
                                     << "vantello";
        QTest::newRow("keyword/value")
            << "host={dir} port={port} dbname={db} user=vantello password={pw}"
            << "vantello";
        QTest::newRow("? in the password") << "postgresql://qm:ab?cd@/{db}?host={dir}&port={port}"
                                           << "qm";
        QTest::newRow("encoded key")
            << "postgresql://vantello@/{db}?host={dir}&port={port}&pass%77ord={pw}"
            << "vantello";
        QTest::newRow("sslpassword")
            << "postgresql://vantello:{pw}@/{db}?host={dir}&port={port}&sslpassword=k-{pw}"
            << "vantello";
        QTest::newRow("bad percent escape")
            << "postgresql://vantello:{pw}%zz@/{db}?host={dir}&port={port}"
            << "";
        QTest::newRow("malformed URI") << "postgresql://vantello:{pw}@[::1/{db}"
                                       << "";
    }

    void everyConnectionStringForm() {
        QFETCH(QString, form);
        QFETCH(QString, user);
        const QString db = newLedger();
        QVERIFY(!db.isEmpty());
        // A login of its own for the password with a "?" (a superuser: the row is about the
        // password, not about grants).
        sql(ThrowawayPgServer::as(db, ThrowawayPgServer::Login::Superuser),
            QStringLiteral("CREATE ROLE qm LOGIN SUPERUSER PASSWORD 'ab?cd'"));
        const QString name = db.section(u'/', 3).section(u'?', 0, 0);
        const QString port = db.section(QStringLiteral("port="), 1);
        const QString ledger = QString(form)
                                   .replace(QStringLiteral("{db}"), name)
                                   .replace(QStringLiteral("{dir}"), server_.socketDir())
                                   .replace(QStringLiteral("{port}"), port)
                                   .replace(QStringLiteral("{pw}"), Password);
        const Ran report = run({"ledger", "show", ledger});
        const Ran json = run({"ledger", "show", ledger, "--json"});
        const QString output = report.out + report.err + json.out + json.err;
        for (const QString& secret : {Password, QStringLiteral("ab?cd")})
            QVERIFY2(!output.contains(secret), qPrintable(output));
        if (user.isEmpty()) {
            QCOMPARE(json.exitCode, 2);
            QVERIFY2(json.err.contains(": the connection string cannot be read: "),
                     qPrintable(json.err));
            return;
        }
        QCOMPARE(report.exitCode, 0);
        QVERIFY(report.out.contains("26C0001"));
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(jsonOf(json.out)["ledger"].toString(),
                 QStringLiteral("postgresql://%1@/%2?host=%3&port=%4 (schema vantello)")
                     .arg(user, name, server_.socketDir(), port));
    }

    // Refused before anything is sent: a wrong password, a database that holds something else,
    // a server that is not there. Every printer's record names the refusal.
    void refusedWithNothingSent_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("result");
        // What the message says after the store's name, a pattern.
        QTest::addColumn<QString>("problem");
        QTest::newRow("wrong password")
            << "password" << 3 << "open-failed"
            << ": cannot connect: .*FATAL:  password authentication failed for user \"vantello\"";
        QTest::newRow("another application's database")
            << "CREATE TABLE orders (id int)" << 2 << "refused"
            << ": the database t\\d+ holds no Vantello ledger in schema vantello \\(start one "
               "with vantello-cli ledger init\\)";
        QTest::newRow("an older version's tables")
            << "CREATE TABLE vantello_series (first text PRIMARY KEY); CREATE TABLE "
               "vantello_events (id int)"
            << 2 << "refused"
            << ": the database t\\d+ holds no Vantello ledger in schema vantello, but an older "
               "version's tables public.vantello_events and public.vantello_series: move their "
               "series into it \\(see \"An older version's tables\" in the ledger's "
               "documentation\\) before starting one";
        QTest::newRow("tables of the ledger's names, not the ledger's")
            << "CREATE SCHEMA vantello; CREATE TABLE vantello.series (id int); CREATE TABLE "
               "vantello.events (id int)"
            << 2 << "refused"
            << ": the database's tables vantello.series and vantello.events are not a Vantello "
               "ledger's \\(column [^\\n]* does not exist\\)";
        QTest::newRow("a certificate for another name")
            << "tls" << 3 << "open-failed"
            << ": cannot connect: [^\\n]*server certificate for \"localhost\"[^\\n]* does not "
               "match host name \"127.0.0.1\"";
        QTest::newRow("no server") << "none" << 3 << "open-failed"
                                   << ": cannot connect: [^\\n]*No such file or directory; Is "
                                      "the server running [^\\n]*";
    }

    void refusedWithNothingSent() {
        QFETCH(QString, store);
        QFETCH(int, exitCode);
        QFETCH(QString, result);
        QFETCH(QString, problem);
        const QString db =
            store == u"password" || store == u"tls" ? newLedger() : server_.newDatabase();
        QVERIFY(!db.isEmpty());
        QString ledger = db;
        if (store == u"password")
            ledger.replace(Password, QStringLiteral("wrong-pw"));
        else if (store == u"none")
            ledger.replace(server_.socketDir(), server_.socketDir() + QStringLiteral("/nowhere"));
        else if (store == u"tls")
            ledger = overTls(db, QStringLiteral("127.0.0.1"));
        else
            sql(db, store);
        const QString before = snapshot(db);
        const Printers printers(2);
        QVERIFY(printers.started());

        const Ran stamp =
            run(QStringList{"stamp", "--ledger", ledger, "--json"} + printers.lanArguments(0, 1));
        QCOMPARE(stamp.exitCode, exitCode);
        const QString message = stamp.err.chopped(1).section(QStringLiteral("error: "), 1);
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape("ledger " + masked(ledger)) +
                                        problem + "$",
                                    QRegularExpression::DotMatchesEverythingOption)
                     .match(message)
                     .hasMatch(),
                 qPrintable(stamp.err));
        QCOMPARE(stamp.err, "vantello-cli: error: " + message + "\n");
        const QStringList records = lines(stamp.out);
        QCOMPARE(records.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject record = jsonOf(records[i]);
            QCOMPARE(record["target"].toString(), "lan:" + printers.lan(i));
            QCOMPARE(record["result"].toString(), result);
            QCOMPARE(record["message"].toString(), message);
            QVERIFY(record["serial_no"].isNull());
            QCOMPARE(printers.report(i).bytesReceived, qint64(0));
        }
        QVERIFY(!stamp.err.contains(Password) && !stamp.err.contains("wrong-pw"));
        QCOMPARE(snapshot(db), before);
    }

    // The server stops hard while the printers load, after the numbers were reserved: the
    // printers load and are stamped all the same; a server back in time takes the outcomes,
    // else the numbers stay reserved, never confirmed, and the next run continues after them.
    void serverLostDuringALoad_data() {
        QTest::addColumn<bool>("backInTime");
        QTest::newRow("back within the retry window") << true;
        QTest::newRow("down past the retry window") << false;
    }

    void serverLostDuringALoad() {
        QFETCH(bool, backInTime);
        const QString db = newLedger();
        QVERIFY(!db.isEmpty());
        const QString firmware = newPath("fw.hex");
        QVERIFY(write(firmware, sample().text));
        const Printers printers(3);
        QVERIFY(printers.started());
        const auto allPrinters = [&](const std::function<bool(const PrinterReport&)>& holds) {
            for (int i = 0; i < 3; ++i)
                if (!holds(printers.report(i)))
                    return false;
            return true;
        };

        QProcess load;
        load.setProcessEnvironment(cleanEnvironment());
        load.start(cli(), QStringList{"load", firmware, "--ledger", db, "--json"} +
                              printers.lanArguments(0, 2));
        // Nothing goes out before the numbers are reserved.
        QVERIFY(QTest::qWaitFor(
            [&] { return allPrinters([](const PrinterReport& r) { return r.bytesReceived > 0; }); },
            30000));
        QVERIFY(server_.stop(QStringLiteral("immediate")));
        bool down = true;
        const auto restart = qScopeGuard([&] {
            if (down)
                server_.restart();
        });
        QVERIFY(allPrinters([](const PrinterReport& r) { return r.serialNumbers.isEmpty(); }));
        // The printers are done (each "ok" on stderr); then the run records their outcomes.
        QByteArray log;
        QVERIFY(QTest::qWaitFor(
            [&] { return (log += load.readAllStandardError()).count(": ok (") == 3; }, 90000));
        if (backInTime) {
            // The first outcome finds the server gone and is tried again.
            QTest::qWait(2000);
            QVERIFY(server_.restart());
            down = false;
        }
        QVERIFY(QTest::qWaitFor([&] { return load.state() == QProcess::NotRunning; }, 90000));
        if (!backInTime) {
            QVERIFY(server_.restart());
            down = false;
        }

        const QString err = QString::fromUtf8(log + load.readAllStandardError());
        const QString out = QString::fromUtf8(load.readAllStandardOutput());
        QVERIFY(!out.contains(Password) && !err.contains(Password));
        const QStringList records = lines(out);
        QCOMPARE(records.size(), 3);
        const QStringList numbers = numbersFrom("26C0001", 3);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject record = jsonOf(records[i]);
            QCOMPARE(record["result"].toString(), "ok");
            QCOMPARE(record["serial_no"].toString(), numbers[i]);
            const PrinterReport report = printers.report(i);
            QCOMPARE(report.serialNumbers, QStringList{numbers[i]});
            QCOMPARE(report.image.value(0).bytes, sample().image);
        }
        const QJsonObject ledger = shown(db);
        QStringList unconfirmed;
        for (const QJsonValue& event : ledger["unconfirmed"].toArray())
            unconfirmed << event["number"].toString();
        if (backInTime) {
            QCOMPARE(load.exitCode(), 0);
            QVERIFY2(!err.contains("error"), qPrintable(err));
            QCOMPARE(ledger["stamped"].toInt(), 3);
            QCOMPARE(unconfirmed, QStringList());
        } else {
            QCOMPARE(load.exitCode(), 1);
            QVERIFY2(err.contains("\nvantello-cli: error: the outcomes could not be recorded: "
                                  "their numbers stay reserved, never confirmed, and are never "
                                  "handed out again: ledger " +
                                  masked(db) + ": "),
                     qPrintable(err));
            QCOMPARE(ledger["stamped"].toInt(), 0);
            QCOMPARE(unconfirmed, numbers);
        }
        QCOMPARE(ledger["next"].toString(), "26C0004");
        const Printers next(1);
        const Ran stamp = run({"stamp", "--ledger", db, "--json", "--lan", next.lan(0)});
        QCOMPARE(stamp.exitCode, 0);
        QCOMPARE(jsonOf(stamp.out)["serial_no"].toString(), "26C0004");
        QCOMPARE(next.report(0).serialNumbers, QStringList{"26C0004"});
    }

    // A station keeps its connection between printers, and the server restarts meanwhile (an
    // upgrade, a crash): the next printer is loaded and numbered all the same.
    void aStationOutlastsAServerRestart() {
        const QString db = newLedger();
        QVERIFY(!db.isEmpty());
        const QString firmware = newPath("fw.hex");
        QVERIFY(write(firmware, sample().text));
        const Printers printers(1);
        QVERIFY(printers.started());
        QProcess station;
        station.setProcessEnvironment(cleanEnvironment());
        station.start(cli(), {"station", firmware, "--ledger", db, "--lan", printers.lan(0)});
        QByteArray screen;
        const auto prompted = [&](int times) {
            return QTest::qWaitFor(
                [&] {
                    screen += station.readAllStandardOutput();
                    return screen.count("and press Enter (q to quit): ") >= times;
                },
                90000);
        };
        QVERIFY(prompted(1));
        station.write("\n");
        QVERIFY2(prompted(2), screen.constData());
        QVERIFY(server_.stop(QStringLiteral("fast")));
        QVERIFY(server_.restart());
        station.write("\n");
        QVERIFY2(prompted(3), screen.constData());
        station.write("q\n");
        QVERIFY(QTest::qWaitFor([&] { return station.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(station.exitCode(), 0);
        QVERIFY2(screen.contains("O K      26C0001") && screen.contains("O K      26C0002"),
                 screen.constData());
        QCOMPARE(shown(db)["stamped"].toInt(), 2);
    }

    // A file ledger made by real stamp runs moves into the database whole, once.
    void importCarriesAFileLedgerOver() {
        const QString file = newPath("ledger.jsonl");
        QCOMPARE(run({"ledger", "init", file, "--first", "26C0001"}).exitCode, 0);
        Misbehaviour refuse;
        refuse.refuseConnections = true;
        const Printers printers(5);
        const Printers refusing(1, refuse);
        QVERIFY(printers.started() && refusing.started());
        QCOMPARE(run(QStringList{"stamp", "--ledger", file} + printers.lanArguments(0, 1)).exitCode,
                 0);
        QCOMPARE(
            run({"stamp", "--ledger", file, "--lan", printers.lan(2), "--lan", refusing.lan(0)})
                .exitCode,
            3);
        const QString db = server_.newDatabase();
        QVERIFY(!db.isEmpty());
        const Ran imported = run({"ledger", "import", file, db});
        QCOMPARE(imported.exitCode, 0);
        QCOMPARE(imported.out + imported.err, QString());

        // The same report, word for word, and the same JSON but for the store's name.
        const Ran fromFile = run({"ledger", "show", file});
        const Ran fromDb = run({"ledger", "show", db});
        QCOMPARE(fromFile.exitCode, 0);
        QCOMPARE(fromDb.exitCode, 0);
        QCOMPARE(fromDb.out, fromFile.out);
        QJsonObject fileJson = shown(file);
        QJsonObject dbJson = shown(db);
        QCOMPARE(fileJson.take("ledger").toString(), file);
        // The file says where its series went, and hands out no more numbers.
        const QString moved = file + ": its series moved to the database " + masked(db) + " on ";
        const QString closedFile = fileJson.take("warnings").toArray().at(0).toString();
        QVERIFY2(closedFile.startsWith(moved), qPrintable(closedFile));
        QCOMPARE(dbJson.take("warnings").toArray(), QJsonArray());
        const QByteArray closed = contents(file);
        const Ran onTheFile = run({"stamp", "--ledger", file, "--lan", printers.lan(4)});
        QCOMPARE(onTheFile.exitCode, 2);
        QCOMPARE(onTheFile.err, "vantello-cli: error: " + closedFile + "\n");
        QCOMPARE(printers.report(4).bytesReceived, qint64(0));
        QCOMPARE(dbJson.take("ledger").toString(), masked(db));
        QCOMPARE(dbJson, fileJson);
        QCOMPARE(dbJson["records"].toArray().size(), 8);
        QCOMPARE(dbJson["stamped"].toInt(), 3);
        QCOMPARE(dbJson["failed"].toInt(), 1);

        const Ran stamp = run({"stamp", "--ledger", db, "--json", "--lan", printers.lan(3)});
        QCOMPARE(stamp.exitCode, 0);
        QCOMPARE(jsonOf(stamp.out)["serial_no"].toString(), "26C0005");
        QCOMPARE(printers.report(3).serialNumbers, QStringList{"26C0005"});

        const Ran again = run({"ledger", "import", file, db});
        QCOMPARE(again.exitCode, 2);
        QCOMPARE(again.out, QString());
        QCOMPARE(again.err, "vantello-cli: error: " + closedFile + "\n");
        QCOMPARE(contents(file), closed);
        QCOMPARE(shown(db)["issued"].toInt(), 5);
    }
};

QTEST_GUILESS_MAIN(TestE2EPgLedger)
#include "tst_e2e_pg_ledger.moc"
