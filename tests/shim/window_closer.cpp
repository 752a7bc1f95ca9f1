// Test-only LD_PRELOAD shim: closes the program's main window as soon as it is on screen, as
// File > Exit does, so that a program run without a display (offscreen Qt) ends the normal way
// and writes its settings file. Waits out the title dialog, which start-up shows first.
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {
const QString MainWindowCaption = QStringLiteral("Vantello for Orbeka Printers");

void closeMainWindowWhenShown() {
    // The application is still being built here: the watch starts from its event loop.
    QTimer::singleShot(0, qApp, [] {
        auto* watch = new QTimer(qApp);
        QObject::connect(watch, &QTimer::timeout, watch, [watch] {
            if (QApplication::activeModalWidget())
                return;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->windowTitle() == MainWindowCaption) {
                    watch->stop();
                    window->close();
                    return;
                }
            }
        });
        watch->start(50);
    });
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(closeMainWindowWhenShown)
