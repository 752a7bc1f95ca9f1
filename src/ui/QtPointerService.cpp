/*
 * Keeps at most one wait cursor on Qt's override stack, tracked by hourglass_.
 */
#include "ui/QtPointerService.h"

#include <QCursor>
#include <QGuiApplication>

QtPointerService::~QtPointerService() {
    // An hourglass still showing would otherwise outlive this object.
    showDefault();
}

void QtPointerService::showHourglass() {
    if (hourglass_)
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    hourglass_ = true;
}

void QtPointerService::showDefault() {
    if (!hourglass_)
        return;
    QGuiApplication::restoreOverrideCursor();
    hourglass_ = false;
}
