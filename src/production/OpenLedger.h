// The store a --ledger argument names: a PostgreSQL database for a connection string (a URI
// or keyword/value), else a file.
#pragma once

#include "production/LedgerStore.h"

#include <memory>
#include <variant>

// series: --series, the first number of the series to use in a database; a file holds one
// series and takes none.
std::unique_ptr<LedgerStore> openLedger(const QString& ledger, const QString& series,
                                        LedgerWait wait);

// Begins a new series at first in the store; a stop ends a wait for a database.
std::optional<LedgerError> initLedgerAt(const QString& ledger, const QString& first,
                                        LedgerWait wait);
