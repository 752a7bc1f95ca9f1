#include "ui/ProgramIcon.h"

QIcon programIcon() {
    // The resource lives in a static library: naming its initialiser here makes the linker
    // keep it, and registers it once.
    static const bool registered = [] {
        Q_INIT_RESOURCE(vantello);
        return true;
    }();
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/vantello.svg"));
}
