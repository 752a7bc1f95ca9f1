// The title dialog: product name, version and legal notice. At start-up it is the splash
// screen that runs the settings-reading step it is given and closes itself; from the Help
// menu it is the version box with a Close button.
#pragma once

#include "core/Pacer.h"
#include "core/VersionText.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

class DlgTitle : public QDialog {
    Q_OBJECT
public:
    // Opens in start-up mode when given the step that reads the settings: a second after it
    // opens, the dialog runs that step, waits a second more and closes itself. Without a
    // step it is the version box.
    DlgTitle(Pacer& pacer, std::function<void()> readSettings = {}, QWidget* parent = nullptr);

    // Escape and a close request do nothing in start-up mode: the dialog closes itself once
    // the settings have been read.
    void reject() override;

private:
    void TmrTitle_Timer();

    Pacer& pacer_;
    std::function<void()> readSettings_;
    bool startUpMode_;
    QLabel* ImgLogo;
    QLabel* LblTitle;
    QLabel* LblTitle2;
    QLabel* LblVersion;
    QPushButton* CmdClose;
    QLabel* LblCopyright;
    QTimer* TmrTitle;
};
