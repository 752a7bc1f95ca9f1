// A PostgreSQL connection string as the ledger takes it: which --ledger arguments name a
// database, the string libpq is handed, the form people are shown (never a password) and the
// scrubbing of libpq's messages, which may echo the string whole. Pure functions; the parsing
// is libpq's own (PQconninfoParse), so the ledger reads a string exactly as libpq will.
#pragma once

#include <QString>
#include <QStringList>

// Whether ledger names a database: a URI (postgresql:// or postgres://, in any case) or a
// keyword/value string ("host=db1 dbname=plant"); anything else names a file.
bool isDatabaseLedger(const QString& ledger);

// The string as libpq takes it: libpq knows a URI's scheme in lower case only.
QString libpqConnectionString(const QString& ledger);

// The database as people are shown it: user, host, port and database as a URI without a
// password, then the schema when one is given. A string libpq cannot read is shown as given
// with its secrets masked.
QString maskedUri(const QString& ledger, const QString& schema = {});

// The secrets the string holds (password and sslpassword, wherever written), each as written
// and as decoded.
QStringList connectionSecrets(const QString& ledger);

// text with every secret of the connection string ledger replaced by "***".
QString scrubbed(QString text, const QString& ledger);
