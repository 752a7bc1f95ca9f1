#include "ui/ProgramIcon.h"

// The resource lives in a static library: naming its initialiser here makes the linker keep it.
static void initResources() {
    Q_INIT_RESOURCE(vantello);
}

QIcon Program_Icon() {
    static const bool ready = (initResources(), true);
    Q_UNUSED(ready);
    return QIcon(QStringLiteral(":/vantello.svg"));
}
