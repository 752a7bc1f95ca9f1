#include "cli/CliRun.h"

#include "BuildConfig.h"
#include "cli/CommandTable.h"
#include "cli/ErrorPrinter.h"
#include "cli/LedgerCommand.h"
#include "core/VersionText.h"

#include <QIODevice>

#include <algorithm>

int CliRun::run(const QStringList& arguments) {
    const int code = runCommand(arguments);
    env_.out.flush();
    if (env_.out.status() == QTextStream::Ok)
        return code;
    const QIODevice* device = env_.out.device();
    return printError(env_.err,
                      QStringLiteral("the results could not be written to standard output") +
                          (device ? QStringLiteral(": ") + device->errorString() : QString()),
                      std::max(code, static_cast<int>(ExitFailed)));
}

int CliRun::runCommand(const QStringList& arguments) {
    // The ledger's commands read their own command line.
    if (arguments.value(0) == u"ledger")
        return runLedgerCommand(arguments.mid(1), env_.out, env_.err, stop_);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.request)
        return printError(env_.err, parsed.error);
    const CliRequest& request = *parsed.request;
    if (request.help) {
        env_.out << usageText() << Qt::flush;
        return ExitOk;
    }
    if (request.version) {
        env_.out << versionText(BuildConfig::VersionMajor, BuildConfig::VersionMinor) << Qt::endl;
        return ExitOk;
    }
    return commandRunner(request.command)(request, env_, stop_);
}
