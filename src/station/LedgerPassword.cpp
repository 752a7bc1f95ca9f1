/*
 * Tries a connection to learn whether a database ledger's server wants a password, and adds a
 * typed password in the syntax of the connection string, URI or keyword list.
 */
#include "station/LedgerPassword.h"

#include "production/PgConnectionString.h"

#include <QUrl>

#include <libpq-fe.h>

bool ledgerWantsPassword(const QString& ledger) {
    if (!isDatabaseLedger(ledger) || !connectionSecrets(ledger).isEmpty())
        return false;
    // Asked once at start, before the board shows: a short bounded wait.
    const QByteArray conninfo = libpqConnectionString(ledger).toUtf8();
    // For a repeated keyword libpq takes the last value, so a connect_timeout inside the string
    // replaces these 5 seconds. The final argument 1 makes it read dbname as a whole connection
    // string.
    const char* keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {"5", conninfo.constData(), nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    const bool wants = PQstatus(conn) == CONNECTION_BAD && PQconnectionNeedsPassword(conn);
    PQfinish(conn);
    return wants;
}

QString ledgerWithPassword(const QString& ledger, const QString& password) {
    const QString connection = libpqConnectionString(ledger);
    if (connection.startsWith(u"postgres")) {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(password));
        return connection + (connection.contains(u'?') ? u'&' : u'?') + "password=" + encoded;
    }
    QString quoted = password;
    // Backslashes are doubled first; the other way round, those added before quotes would be
    // doubled too.
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return connection + QStringLiteral(" password='%1'").arg(quoted);
}
