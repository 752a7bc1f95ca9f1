// The real file-open dialog: Qt's own QFileDialog, so that a pattern such as *.hex matches
// in any letter case on every desktop.
#pragma once

#include "core/FileDialog.h"

#include <QPointer>
#include <QStringList>

class QWidget;

// The Qt form of "description|pattern" pairs: "Firmware File (*.hex)|*.hex" gives
// "Firmware File (*.hex)"; a description without its patterns gets them in parentheses.
QStringList qtNameFilters(const QString& filter);

class QtFileDialog : public FileDialog {
public:
    explicit QtFileDialog(QWidget* owner = nullptr) : owner_(owner) {}

    // The window the dialog opens over, when it exists only after the dialog service.
    void bindTo(QWidget* owner) { owner_ = owner; }

    void setInitialFolder(const QString& folder) override { initialFolder_ = folder; }
    ChosenFile showOpen(const QString& title, const QString& filter) override;

private:
    QPointer<QWidget> owner_;
    QString initialFolder_;
};
