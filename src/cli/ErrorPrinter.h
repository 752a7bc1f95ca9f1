// The console's one way to tell the user something went wrong: a line "vantello-cli: KIND:
// TEXT" on the log, kept however fast progress lines follow.
#pragma once

#include "platform/TextOutput.h"
#include "run/TargetResult.h"

#include <QString>

// kind: "error", "warning".
void printNotice(TextOutput& err, const QString& kind, const QString& text);

// Prints the error and returns code, the exit code it ends the command with.
int printError(TextOutput& err, const QString& text, int code = ExitUsage);

// Prints why the ledger did not take a run's outcomes, after the printers ran: the message says
// so first, since the store's own reason may run over several lines.
void printUnrecorded(TextOutput& err, const LedgerError& error);
