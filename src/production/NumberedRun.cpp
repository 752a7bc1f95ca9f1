/*
 * Reserves the numbers before a printer runs and records outcomes after, so an interrupted run
 * leaves its numbers reserved, not free for reuse.
 */
#include "production/NumberedRun.h"

#include <QSet>

NumberedRunOutcome runNumbered(LedgerStore& ledger, const QStringList& targets,
                               const LedgerFirmware& firmware, const NumberedRunSteps& steps) {
    NumberedRunOutcome outcome;
    const LedgerReservation reservation = ledger.reserve(targets, firmware);
    for (const QString& warning : reservation.warnings)
        steps.warn(warning);
    if (reservation.error) {
        outcome.refused = reservation.error;
        return outcome;
    }
    QSet<QString> stamped;
    // A number missing from the results is recorded as failed, like one reported unstamped.
    for (const NumberOutcome& printer : steps.runPrinters(reservation.numbers))
        if (printer.stamped)
            stamped.insert(printer.number);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString& number = reservation.numbers[i];
        const std::optional<LedgerError> error = ledger.record(
            number, stamped.contains(number) ? LedgerState::Stamped : LedgerState::Failed,
            targets[i], firmware);
        // Keeps the first error but goes on recording the remaining numbers.
        if (!outcome.unrecorded)
            outcome.unrecorded = error;
    }
    return outcome;
}
