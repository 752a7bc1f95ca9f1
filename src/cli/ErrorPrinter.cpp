/*
 * Puts each notice out in a single Kept write; printError hands the exit code back, so a caller
 * can print and return in one statement.
 */
#include "cli/ErrorPrinter.h"

void printNotice(TextOutput& err, const QString& kind, const QString& text) {
    err.write(QStringLiteral("vantello-cli: ") + kind + QStringLiteral(": ") + text + u'\n',
              TextKind::Kept);
}

int printError(TextOutput& err, const QString& text, int code) {
    printNotice(err, QStringLiteral("error"), text);
    return code;
}

// The code printError returns is dropped: this only reports.
void printUnrecorded(TextOutput& err, const LedgerError& error) {
    printError(err, QStringLiteral("the outcomes could not be recorded: their numbers stay "
                                   "reserved, never confirmed, and are never handed out again: ") +
                        error.message);
}
