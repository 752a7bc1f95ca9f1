// vantello-cli: the console loader. Wires the real platform into the console front end and
// turns Ctrl+C and SIGTERM into its stop request.
#include "cli/CliRun.h"
#include "platform/StopSignals.h"

#include <QCoreApplication>

#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Names the user's configuration folder that may hold Vantello.ini, as the window does.
    QCoreApplication::setApplicationName(QStringLiteral("Vantello"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    CliRun cli({out, err, ::isatty(STDERR_FILENO) == 1, QCoreApplication::applicationDirPath(),
                [](int) { return std::make_unique<LinkPlatform>(); }});
    StopSignals stop;
    QObject::connect(&stop, &StopSignals::stopRequested, [&cli] { cli.requestStop(); });
    return cli.run(QCoreApplication::arguments().mid(1));
}
