// A real PostgreSQL server for one test run or benchmark: a cluster initialised in a temporary
// folder with password login, its socket in that folder and, unless asked, no TCP port, run as
// "nobody" when the caller is root since the server refuses root. Each caller gets fresh
// databases from it, owned by the login "vantello", which is no superuser (the ledger's owner,
// as a plant's DBA sets one up); the login "station" owns nothing and has only the grants a
// station needs, once grantStation has run. The superuser is "postgres".
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <libpq-fe.h>
#include <unistd.h>

class ThrowawayPgServer {
public:
    // How the server runs from the next start or restart on. The tests run it without flushing
    // to disk, since the crashes they stage stop the server, not the machine; a benchmark flushes
    // every commit, as a real server does. loopbackPort: a TCP port on 127.0.0.1 that the server
    // listens on beside its socket; 0 for none. tls: the server offers TLS with a certificate
    // made for "localhost" (certificate()).
    struct Settings {
        bool fsync = false;
        quint16 loopbackPort = 0;
        bool tls = false;
    };

    // The way a client reaches the server: its socket, or TCP on 127.0.0.1 (Settings).
    enum class Via { Socket, Loopback };

    // The password of every login.
    static QString password() { return QStringLiteral("s3cret-pw"); }

    // Who a URI logs in as.
    enum class Login { Owner, Station, Superuser };

    ~ThrowawayPgServer() {
        if (started_)
            stop(QStringLiteral("immediate"));
    }

    // Initialises the cluster and starts it; false when the server programs are missing or
    // fail (their messages go to stderr).
    bool start() {
        if (!dir_.isValid())
            return false;
        QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777));
        QFile pw(dir_.filePath(QStringLiteral("pw")));
        if (!pw.open(QIODevice::WriteOnly) || pw.write(password().toUtf8()) < 0)
            return false;
        pw.close();
        pw.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        return runAsOwner(QStringLiteral("initdb"),
                          {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"),
                           QStringLiteral("postgres"), QStringLiteral("--pwfile=") + pw.fileName(),
                           QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"),
                           QStringLiteral("UTF8"), QStringLiteral("--no-sync")}) &&
               restart() &&
               run(uri(QStringLiteral("postgres"), password(), Via::Socket, Login::Superuser),
                   QStringLiteral("CREATE ROLE vantello LOGIN PASSWORD '%1'; CREATE ROLE station "
                                  "LOGIN PASSWORD '%1'")
                       .arg(password()));
    }

    void setSettings(const Settings& settings) { settings_ = settings; }

    // Starts the initialised cluster again, after stop.
    bool restart() {
        const QString listen =
            settings_.loopbackPort ? QStringLiteral("127.0.0.1") : QStringLiteral("''");
        QString options = QStringLiteral("-k %1 -p %2 -c listen_addresses=%3 -c fsync=%4")
                              .arg(dir_.path(), QString::number(port()), listen,
                                   settings_.fsync ? QStringLiteral("on") : QStringLiteral("off"));
        if (settings_.tls) {
            if (!makeCertificate())
                return false;
            options += QStringLiteral(" -c ssl=on -c ssl_cert_file=%1 -c ssl_key_file=%2")
                           .arg(certificate(), dir_.filePath(QStringLiteral("server.key")));
        }
        started_ = runAsOwner(QStringLiteral("pg_ctl"),
                              {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
                               dir_.filePath(QStringLiteral("log")), QStringLiteral("-w"),
                               QStringLiteral("-o"), options, QStringLiteral("start")});
        return started_;
    }

    // The server's self-signed certificate for "localhost": the root a client verifies it by.
    QString certificate() const { return dir_.filePath(QStringLiteral("server.crt")); }

    // pg_ctl stop in the mode given: "immediate" is a crash as far as the clients can tell.
    bool stop(const QString& mode) {
        started_ = false;
        return runAsOwner(QStringLiteral("pg_ctl"),
                          {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), mode,
                           QStringLiteral("-w"), QStringLiteral("stop")});
    }

    // The folder that holds the server's socket.
    QString socketDir() const { return dir_.path(); }

    // A libpq URI for the database as the login given, with the password given.
    QString uri(const QString& database, const QString& pw = password(), Via via = Via::Socket,
                Login login = Login::Owner) const {
        return QStringLiteral("postgresql://%1:%2@/%3?host=%4&port=%5")
            .arg(userOf(login), pw, database,
                 via == Via::Loopback ? QStringLiteral("127.0.0.1") : dir_.path(),
                 QString::number(port()));
    }

    // The same database as another login.
    static QString as(QString ownerUri, Login login) {
        return ownerUri.replace(QStringLiteral("postgresql://vantello:"),
                                QStringLiteral("postgresql://%1:").arg(userOf(login)));
    }

    // A new empty database that the owner owns; its owner's URI, or "" when it could not be made.
    QString newDatabase(Via via = Via::Socket) {
        const QString name = QStringLiteral("t%1").arg(++databases_);
        return run(uri(QStringLiteral("postgres"), password(), Via::Socket, Login::Superuser),
                   QStringLiteral("CREATE DATABASE %1 OWNER vantello").arg(name))
                   ? uri(name, password(), via)
                   : QString();
    }

    // Runs statements; true when all succeeded (else the server's message goes to stderr).
    static bool run(const QString& uri, const QString& statements) {
        PGconn* conn = PQconnectdb(uri.toUtf8().constData());
        PGresult* result = PQexec(conn, statements.toUtf8().constData());
        const bool ok =
            PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        if (!ok)
            std::fprintf(stderr, "%s", PQerrorMessage(conn));
        PQclear(result);
        PQfinish(conn);
        return ok;
    }

    // The owner gives the station the grants the ledger's documentation lists, once the ledger
    // is begun.
    static bool grantStation(const QString& ownerUri) {
        return run(ownerUri,
                   QStringLiteral("GRANT USAGE ON SCHEMA vantello TO station; "
                                  "GRANT SELECT, UPDATE (first) ON vantello.series TO station; "
                                  "GRANT SELECT, INSERT ON vantello.events TO station"));
    }

private:
    static QString userOf(Login login) {
        switch (login) {
        case Login::Owner:
            return QStringLiteral("vantello");
        case Login::Station:
            return QStringLiteral("station");
        case Login::Superuser:
            break;
        }
        return QStringLiteral("postgres");
    }

    // The socket's name carries the port, so a server without a TCP port keeps libpq's default.
    quint16 port() const { return settings_.loopbackPort ? settings_.loopbackPort : 5432; }

    QString dataDir() const { return dir_.filePath(QStringLiteral("data")); }

    // Makes the certificate and its key, once, as the cluster's owner: the server takes only a
    // key its owner alone can read.
    bool makeCertificate() const {
        const QString key = dir_.filePath(QStringLiteral("server.key"));
        return QFile::exists(certificate()) ||
               (runAsOwner(
                    QStringLiteral("openssl"),
                    {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                     QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                     QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate(),
                     QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                     QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                     QStringLiteral("subjectAltName=DNS:localhost")}) &&
                runAsOwner(QStringLiteral("chmod"), {QStringLiteral("600"), key}));
    }

    static QString program(const QString& name) {
        const QString debian = QStringLiteral("/usr/lib/postgresql/15/bin/") + name;
        return QFile::exists(debian) ? debian : name;
    }

    // Runs a server program as the cluster's owner; true when it exited 0.
    static bool runAsOwner(const QString& name, const QStringList& arguments) {
        QStringList command{program(name)};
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

    QTemporaryDir dir_;
    Settings settings_;
    int databases_ = 0;
    bool started_ = false;
};

// Starts the server for a test function: a server that cannot be started skips the test, except
// in CI, where it is a failure, never a skip. A macro, since the skip and the failure end the
// calling test function.
#define START_PG_SERVER_OR_SKIP(server)                                                            \
    do {                                                                                           \
        const bool serverStarted = (server).start();                                               \
        if (!serverStarted && qEnvironmentVariableIsEmpty("CI"))                                   \
            QSKIP("no PostgreSQL server could be started (install postgresql-15)");                \
        QVERIFY2(serverStarted, "the PostgreSQL server could not be started");                     \
    } while (false)
