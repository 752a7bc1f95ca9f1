// A production run: reserve the numbers of a run from the ledger, run the printers with them,
// record each outcome. A number counts as stamped only when the printers' run says its stamp
// was sent; a number whose outcome could not be recorded stays reserved, so none is ever
// handed out twice.
#pragma once

#include "production/LedgerStore.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

// What became of the printer a number was given to.
struct NumberOutcome {
    QString number;
    bool stamped = false; // the printer took the number's stamp
};

struct NumberedRunSteps {
    // Told each warning of the reservation, before any printer runs.
    std::function<void(const QString& warning)> warn;
    // Runs the printers, number i for target i; returns the outcome of each number given. A
    // number with no outcome counts as failed.
    std::function<QList<NumberOutcome>(const QStringList& numbers)> runPrinters;
};

struct NumberedRunOutcome {
    std::optional<LedgerError> refused;    // no number was reserved and no printer ran
    std::optional<LedgerError> unrecorded; // the first outcome the ledger did not take
};

NumberedRunOutcome runNumbered(LedgerStore& ledger, const QStringList& targets,
                               const LedgerFirmware& firmware, const NumberedRunSteps& steps);
