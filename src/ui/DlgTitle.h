// The title dialog: product name, version and legal notice. At start-up it is the splash
// screen that reads the settings file and closes itself; from the Help menu it is the
// version box with a Close button.
#pragma once

#include "core/Pacer.h"
#include "core/RunState.h"
#include "core/VersionText.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class DlgTitle : public QDialog {
    Q_OBJECT
public:
    // Opens in start-up mode while Starting is set, else as the version box.
    DlgTitle(Shared& shared, Pacer& pacer, QWidget* parent = nullptr);

    // Escape and a close request do nothing in start-up mode: the dialog closes itself once
    // the settings have been read.
    void reject() override;

private:
    void TmrTitle_Timer();

    Shared& shared_;
    Pacer& pacer_;
    bool startUpMode_;
    QLabel* ImgLogo;
    QLabel* LblTitle;
    QLabel* LblTitle2;
    QLabel* LblVersion;
    QPushButton* CmdClose;
    QLabel* LblCopyright;
    QTimer* TmrTitle;
};
