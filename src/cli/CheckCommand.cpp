/*
 * Reads the firmware file into one snapshot and prints its check report as text or one line of
 * compact JSON; a file that cannot be opened gets an error message instead.
 */
#include "cli/CheckCommand.h"

#include "cli/ErrorPrinter.h"
#include "run/FirmwareVetting.h"

#include <QJsonDocument>

int runCheckCommand(const CliRequest& request, CliEnvironment& env, const std::atomic<bool>&) {
    const FirmwareSnapshot firmware = readFirmwareSnapshot(request.file);
    const FirmwareCheckReport& check = firmware.check;
    // Only a file that could not be opened has no report to show.
    if (const auto refusal = vetFirmware(firmware, request.file, true); refusal && !refusal->opened)
        return printError(env.err, refusal->message);
    env.out << (request.json ? QString::fromUtf8(
                                   QJsonDocument(check.json()).toJson(QJsonDocument::Compact)) +
                                   u'\n'
                             : check.text())
            << Qt::flush;
    // An unsound file exits like a usage error, although its report was printed.
    return check.sound() ? ExitOk : ExitUsage;
}
