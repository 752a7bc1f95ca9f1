/*
 * Turns the ledger argument into what libpq reads and what people are shown. maskedUri rebuilds
 * its text from the values libpq parsed and leaves the passwords out; a string libpq rejects goes
 * through scrubbed instead. That masks what connectionSecrets gathers from two sources: a scan of
 * the raw text, which needs no successful parse, and the parsed values when there are some.
 */
#include "production/PgConnectionString.h"

#include <QMap>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <algorithm>
#include <optional>

namespace {
const QStringList Schemes{QStringLiteral("postgresql://"), QStringLiteral("postgres://")};

bool hasUriScheme(const QString& ledger) {
    return std::any_of(Schemes.cbegin(), Schemes.cend(), [&](const QString& scheme) {
        return ledger.startsWith(scheme, Qt::CaseInsensitive);
    });
}

// Case is ignored, so that a key libpq would refuse, such as PASSWORD, is still masked when the
// string is shown as given.
bool isSecretKey(const QString& key) {
    return key.compare(u"password", Qt::CaseInsensitive) == 0 ||
           key.compare(u"sslpassword", Qt::CaseInsensitive) == 0;
}

// The values libpq reads from the string, by keyword; nullopt when libpq cannot read it.
std::optional<QMap<QString, QString>> optionsOf(const QString& ledger) {
    char* error = nullptr;
    PQconninfoOption* options =
        PQconninfoParse(libpqConnectionString(ledger).toUtf8().constData(), &error);
    // On success error is still null, which PQfreemem accepts, so one call serves both outcomes.
    PQfreemem(error);
    if (!options)
        return std::nullopt;
    QMap<QString, QString> values;
    // The array ends at a null keyword; a parameter the string leaves out has a null val and gets
    // no entry.
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (option->val)
            values.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    PQconninfoFree(options);
    return values;
}

// The raw values of the secrets in a URI: the password of the user part, which runs to the
// first "@" or "/" as libpq reads it (a "?" included), and the secret query parameters, whose
// keys may be percent-encoded.
QStringList uriSecrets(const QString& uri) {
    QStringList raw;
    const qsizetype start = uri.indexOf(u"://") + 3;
    qsizetype end = start;
    while (end < uri.size() && uri[end] != u'@' && uri[end] != u'/')
        ++end;
    qsizetype queryFrom = start;
    if (end < uri.size() && uri[end] == u'@') {
        const QString userInfo = uri.mid(start, end - start);
        if (const qsizetype colon = userInfo.indexOf(u':'); colon >= 0)
            raw << userInfo.mid(colon + 1);
        queryFrom = end;
    }
    if (const qsizetype query = uri.indexOf(u'?', queryFrom); query >= 0)
        for (const QString& pair : uri.mid(query + 1).split(u'&'))
            if (isSecretKey(QString::fromUtf8(
                    QByteArray::fromPercentEncoding(pair.section(u'=', 0, 0).toUtf8()))))
                raw << pair.section(u'=', 1);
    return raw;
}

// The raw values of the secrets in a keyword/value string, quoted or not.
QStringList keywordSecrets(const QString& text) {
    // The closing quote is optional, so an unfinished quoted value is taken to the end of the
    // text; a backslash keeps a quote after it inside the value.
    static const QRegularExpression secret(
        QStringLiteral(R"((?:^|\s)(?:ssl)?password\s*=\s*('(?:[^'\\]|\\.)*'?|\S*))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList raw;
    for (const QRegularExpressionMatch& match : secret.globalMatch(text)) {
        const QString value = match.captured(1);
        raw << value;
        // 'a b' is kept with and without its quotes. A lone quote both starts and ends the value:
        // the size test keeps chopped from cutting an empty text.
        if (value.startsWith(u'\''))
            raw << value.mid(1).chopped(value.size() > 1 && value.endsWith(u'\'') ? 1 : 0);
    }
    return raw;
}
} // namespace

bool isDatabaseLedger(const QString& ledger) {
    // By this test run=1.csv is a database and ./run=1.csv a file.
    static const QRegularExpression keyword(QStringLiteral(R"(^\s*[A-Za-z_]+\s*=)"));
    return hasUriScheme(ledger) || keyword.match(ledger).hasMatch();
}

QString libpqConnectionString(const QString& ledger) {
    if (!hasUriScheme(ledger))
        return ledger;
    const qsizetype scheme = ledger.indexOf(u"://");
    return ledger.left(scheme).toLower() + ledger.mid(scheme);
}

QString maskedUri(const QString& ledger, const QString& schema) {
    const QString inSchema =
        schema.isEmpty() ? QString() : QStringLiteral(" (schema %1)").arg(schema);
    const std::optional<QMap<QString, QString>> options = optionsOf(ledger);
    if (!options)
        return scrubbed(ledger, ledger) + inSchema;
    const QString user = options->value(QStringLiteral("user"));
    const QString host =
        options->value(QStringLiteral("host"), options->value(QStringLiteral("hostaddr")));
    const QString port = options->value(QStringLiteral("port"));
    QString shown = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        shown += user + u'@';
    // A socket folder cannot stand where a URI names the host, so it goes among the parameters.
    QStringList parameters;
    if (host.contains(u'/') || host.contains(u'@')) {
        parameters << QStringLiteral("host=") + host;
        if (!port.isEmpty())
            parameters << QStringLiteral("port=") + port;
    } else {
        // Brackets keep an IPv6 address apart from the port: [::1]:5432.
        shown += host.contains(u':') ? u'[' + host + u']' : host;
        if (!port.isEmpty())
            shown += u':' + port;
    }
    shown += u'/' + options->value(QStringLiteral("dbname"));
    if (!parameters.isEmpty())
        shown += u'?' + parameters.join(u'&');
    return shown + inSchema;
}

QStringList connectionSecrets(const QString& ledger) {
    const QString text = libpqConnectionString(ledger);
    QStringList raw = hasUriScheme(text) ? uriSecrets(text) : keywordSecrets(text);
    // Parsing also undoes backslashes, which the scan leaves in: 'a\'b' is found here as a'b.
    if (const std::optional<QMap<QString, QString>> options = optionsOf(ledger))
        raw << options->value(QStringLiteral("password"))
            << options->value(QStringLiteral("sslpassword"));
    QStringList secrets;
    // p%40ss is listed as written and as p@ss, since a message may hold either; absent passwords
    // arrive empty and are dropped.
    for (const QString& value : raw)
        if (!value.isEmpty())
            secrets << value << QString::fromUtf8(QByteArray::fromPercentEncoding(value.toUtf8()));
    secrets.removeDuplicates();
    return secrets;
}

QString scrubbed(QString text, const QString& ledger) {
    QStringList secrets = connectionSecrets(ledger);
    // The longest first, so that no part of a longer secret stays behind a shorter one's mask.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // Replacing an empty text would put the mask between all characters.
    for (const QString& secret : secrets)
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    return text;
}
