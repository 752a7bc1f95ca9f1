/*
 * Picks the database or the file store by the form of the argument alone, with one test for both
 * opening and beginning a series.
 */
#include "production/OpenLedger.h"

#include "production/FileLedger.h"
#include "production/PgLedger.h"

std::unique_ptr<LedgerStore> openLedger(const QString& ledger, const QString& series,
                                        LedgerWait wait) {
    if (isDatabaseLedger(ledger))
        return std::make_unique<PgLedger>(ledger, series, wait);
    return std::make_unique<FileLedger>(ledger, wait);
}

std::optional<LedgerError> initLedgerAt(const QString& ledger, const QString& first,
                                        LedgerWait wait) {
    // No series is passed: init takes it from first.
    if (isDatabaseLedger(ledger))
        return PgLedger(ledger, {}, wait).init(first);
    return initLedger(ledger, first);
}
