// The main window: START, the firmware file display, the interface summary, the progress
// display, the serial-number controls and the File, Set and Help menus; the start-up that
// runs before it is shown and the close request that a running load refuses.
#pragma once

#include "commands/PrinterCommands.h"
#include "core/FileDialog.h"
#include "core/LinkCore.h"
#include "core/LoadEvents.h"
#include "core/MessageService.h"
#include "core/Pacer.h"
#include "core/PointerService.h"
#include "core/RunState.h"
#include "settings/FirmwareSelection.h"
#include "settings/InterfaceSummary.h"
#include "transports/PrinterLinks.h"
#include "ui/LoadView.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;

// What the window asks of the platform and the printer links besides messages and pointer.
// main.cpp binds it to Qt's file dialog, the serial transport and the parallel port access;
// tests bind it to fakes.
struct MainServices {
    FileDialog& fileDialog;                   // CommDlg
    ApplyLineSettings applyLineSettings;      // the serial transport's line settings
    std::function<void()> shutdownPortAccess; // ends the parallel port access
};

// The window's services from the program's printer links, with fileDialog as the file-open
// dialog.
MainServices windowServices(PrinterLinks& links, FileDialog& fileDialog);

class Main : public QMainWindow, public LoadView, public LoadEvents, public FirmwareView {
    Q_OBJECT
public:
    // The window, its load sequence and its commands; nothing of the run state changes until
    // startUp.
    Main(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages,
         PointerService& pointer, MainServices services);

    // Start-up from the recommendation text on: switches, initial control states, defaults,
    // the title dialog that reads the settings, and what follows it. argumentText is the whole
    // command-line argument text. The caller shows the window afterwards.
    void startUp(const QString& argumentText);

    LoadSequence& loadSequence() { return commands_.sequence(); }

    void setStartEnabled(bool on) override;
    void setStartVisible(bool on) override;
    void setMenusEnabled(bool on) override;
    void setSerialNoControlsEnabled(bool on) override;
    void setLoadTimeVisible(bool on) override;
    void setLoadTimeCaption(const QString& text) override;
    void setNowLoadingVisible(bool on) override;
    void setProgressVisible(bool on) override;
    void setProgressCaption(const QString& text) override;
    void setSerialNoText(const QString& text) override;
    void progressChanged(int percent) override; // PrBarSize
    // Asks "Load it anyway?" with the file's first problem; No is the default.
    bool loadDespiteCheck(const FirmwareProblem& first) override;
    // The window shows the stages through its controls alone.
    void stageStarted(LoadStage) override {}
    void stageEnded(LoadStage, bool) override {}
    void serialNoSent(const QString&, bool) override {}
    void firmwareLineSent(qint64) override {}

    void showCareerEntry(int index, const QString& caption) override;
    void hideCareerEntry(int index) override;
    void setCareerSeparatorVisible(bool on) override;
    void setFileName(const QString& text) override;
    void setFileSize(const QString& text) override;
    void setFileSizeVisible(bool on) override;

protected:
    // Refused while a printer command (the load, an NV clear) runs; otherwise the settings file
    // is written and the window goes.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    // Holds the progress display's repaint until progressPaint_ fires.
    void holdProgressPaint();
    // START's accessible description: the load time while it is shown, else nothing.
    void describeLoadResult();

    // Runs the load with focus taken off the controls it disables, then gives it to START.
    void CmdStart_Click();

    void MnuHelpVersion_Click();
    void MnuSetClrCar_Click();
    // The interface dialog (not while starting), then the summary in FraIF and the link
    // parameters derived from the settings.
    void MnuSetIF_Click();

    Shared& shared_;
    Pacer& pacer_;
    LinkCore& link_;
    MessageService& messages_;
    MainServices services_;
    PrinterCommands commands_;
    FirmwareSelection selection_;

    QLabel* LblFileTitle;
    QLabel* LblFileName;
    QLabel* LblFileSize;
    QPushButton* CmdStart;
    QLabel* LblNowLoading;
    QGroupBox* FraIF;
    QLabel* LblSelIF;
    QLabel* LblSelIFInfo;
    QProgressBar* PrBarSize;
    QLabel* LblProgress;
    QLabel* LblLoadTime;
    QCheckBox* ChkAddSerialNo;
    QLabel* LblSerialNo;
    QLineEdit* TxtSerialNo;
    QLabel* LblSerialNoColumns[2];
    QLabel* LblRecommend;
    QTimer* progressPaint_;

    QMenu* MnuFile;
    QAction* MnuFileOpen;
    QAction* SepaF1;
    QAction* MnuFileCar[CareerSize];
    QAction* SepaFC;
    QAction* MnuFileExit;
    QMenu* MnuSet;
    QAction* MnuSetIF;
    QAction* SepaS1;
    QMenu* MnuSetFMClear;
    QAction* MnuSetFMClearNVBI;
    QAction* MnuSetFMClearNVUser;
    QAction* SepaS2;
    QAction* MnuSetClrCar;
    QMenu* MnuHelp;
    QAction* MnuHelpVersion;
    QAction* SepaH1;
    QAction* MnuHelpLoadSN;
};
