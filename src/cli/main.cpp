// vantello-cli: the console loader. Wires the real platform into the console front end and
// turns Ctrl+C, SIGTERM and SIGHUP into its stop request.
#include "cli/CliRun.h"
#include "platform/DescriptorDevice.h"
#include "platform/DescriptorOutput.h"
#include "platform/StandardDescriptors.h"
#include "platform/StopSignals.h"

#include <QCoreApplication>

#include <csignal>
#include <unistd.h>

int main(int argc, char* argv[]) {
    // Before anything opens a descriptor of its own.
    openStandardDescriptors();
    // A reader that goes away costs its output, never a load: writes get EPIPE instead.
    ::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    // Names the user's configuration folder that may hold Vantello.ini, as the window does.
    QCoreApplication::setApplicationName(QStringLiteral("Vantello"));

    // Declared first, so the handlers stay until the program has written its last byte.
    StopSignals stop;
    // Neither the results nor the log ever hold the program on a reader that takes nothing.
    DescriptorOutput results(STDOUT_FILENO);
    DescriptorDevice resultsDevice(results);
    QTextStream out(&resultsDevice);
    DescriptorOutput err(STDERR_FILENO);
    CliRun cli({out, err, ::isatty(STDERR_FILENO) == 1, QCoreApplication::applicationDirPath(),
                [](int) { return std::make_unique<LinkPlatform>(); },
                DeviceMap::fromEnvironment()});
    QObject::connect(&stop, &StopSignals::stopRequested, [&cli] { cli.requestStop(); });
    const int code = cli.run(QCoreApplication::arguments().mid(1));
    // The results are out: a stop from now on, while the log is still being written, ends the
    // program at once, and changes nothing of what the results say.
    stop.endProcessOnStop(code);
    return code;
}
