#include "cli/ErrorPrinter.h"

void printNotice(TextOutput& err, const QString& kind, const QString& text) {
    err.write(QStringLiteral("vantello-cli: ") + kind + QStringLiteral(": ") + text + u'\n',
              TextKind::Kept);
}

int printError(TextOutput& err, const QString& text, int code) {
    printNotice(err, QStringLiteral("error"), text);
    return code;
}
