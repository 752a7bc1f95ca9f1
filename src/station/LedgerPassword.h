// The password of a database ledger whose job gives none and for which libpq finds none (no
// PGPASSWORD, no ~/.pgpass): the station asks a person for it once and keeps it in memory only,
// added to the connection string it hands libpq, never shown and never written.
#pragma once

#include <QString>

// Whether the server asks for a password that libpq does not have; false for a ledger file, a
// string that carries one, or a server that cannot be reached (its runs say why).
bool ledgerWantsPassword(const QString& ledger);

// The connection string with the password added, as libpq reads it.
QString ledgerWithPassword(const QString& ledger, const QString& password);
