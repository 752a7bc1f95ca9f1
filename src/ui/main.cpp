// Vantello: the program. Makes the program's folder the working directory, lets only one
// instance run, wires the real services and the printer links, and runs start-up before the
// main window is shown.
#include "ui/Main.h"
#include "core/LinkCore.h"
#include "core/Pacer.h"
#include "core/RunState.h"
#include "platform/InstanceLock.h"
#include "platform/QtEventPump.h"
#include "platform/SteadyClock.h"
#include "transports/PrinterLinks.h"
#include "ui/ProgramIcon.h"
#include "ui/QtMessageService.h"
#include "ui/QtPointerService.h"
#include "widgets/QtFileDialog.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("vantello"));
    // Names the user's configuration folder that holds the settings file when the program's
    // own folder cannot be written.
    QCoreApplication::setApplicationName(QStringLiteral("Vantello"));

    // The settings file lives beside the program.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    // A second start ends here, silently, before the settings file is touched.
    InstanceLock instance(QCoreApplication::applicationFilePath());
    if (!instance.acquire())
        return 0;
    // Without its lock file the program runs all the same, and says what it cannot guard.
    if (!instance.held())
        std::fprintf(stderr,
                     "vantello: cannot create the lock file %s; a second start will not be "
                     "noticed\n",
                     qPrintable(instance.fileName()));

    QApplication::setWindowIcon(programIcon());
    SteadyClock clock;
    QtEventPump pump;
    Pacer pacer(clock, pump);
    Shared shared;
    QtMessageService messages;
    QtPointerService pointer;
    LinkCore link(shared, messages);
    // The printer links, one for each Interface value, on the devices the environment names.
    PrinterLinks links(shared, pacer, link, messages, DeviceMap::fromEnvironment());

    QtFileDialog fileDialog;
    Main window(shared, pacer, link, messages, pointer, windowServices(links, fileDialog));
    messages.bindTo(&window);
    fileDialog.bindTo(&window);

    // The argument text is everything after the program name, Qt's own options taken out.
    window.startUp(QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')));
    window.show();
    return app.exec();
}
