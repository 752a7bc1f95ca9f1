#include "production/NumberedRun.h"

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
    const QList<bool> stamped = steps.runPrinters(reservation.numbers);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const std::optional<LedgerError> error = ledger.record(
            reservation.numbers[i], stamped.value(i) ? LedgerState::Stamped : LedgerState::Failed,
            targets[i], firmware);
        if (!outcome.unrecorded)
            outcome.unrecorded = error;
    }
    return outcome;
}
