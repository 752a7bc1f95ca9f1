// The main window: START, the firmware file display, the interface summary, the progress
// display, the serial-number controls and the File, Set and Help menus; the start-up that
// runs before it is shown and the close request that a running load refuses.
#pragma once

#include "core/LinkCore.h"
#include "core/LoadSequence.h"
#include "core/LoadView.h"
#include "core/RunState.h"
#include "platform/MessageService.h"
#include "platform/PointerService.h"

#include <QMainWindow>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

class Main : public QMainWindow, public LoadView {
    Q_OBJECT
public:
    // The window and its load sequence; nothing of the run state changes until Start_Up.
    Main(Shared& shared, LinkCore& link, MessageService& messages, PointerService& pointer);

    // Start-up from the recommendation text on: switches, initial control states, defaults,
    // the title dialog that reads the settings, and what follows it. argumentText is the whole
    // command-line argument text. The caller shows the window afterwards.
    void Start_Up(const QString& argumentText);

    LoadSequence& loadSequence() { return sequence_; }

    void setStartEnabled(bool on) override;
    void setStartVisible(bool on) override;
    void setMenusEnabled(bool on) override;
    void setSerialNoControlsEnabled(bool on) override;
    void setLoadTimeVisible(bool on) override;
    void setLoadTimeCaption(const QString& text) override;
    void setNowLoadingVisible(bool on) override;
    void setProgressVisible(bool on) override;
    void setProgressCaption(const QString& text) override;
    void setProgressValue(int percent) override;
    bool addSerialNoTicked() const override;
    QString serialNoText() const override;
    void setSerialNoText(const QString& text) override;
    bool loadOnlySerialNoMarked() const override;

protected:
    // Refused while a load runs; otherwise the settings file is written and the window goes.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();

    void MnuHelpVersion_Click();

    // Start-up and menu steps whose work belongs to the career list, the file-open dialog,
    // the interface summary and the parallel port access. Called here in their place.
    void MnuSetClrCar_Click();
    void Set_Open_Dialog_Folder(const QString& folder);
    void MnuSetIF_Click();
    void Career_File_Set();
    void Shutdown_Port_Access();

    Shared& shared_;
    LinkCore& link_;
    LoadSequence sequence_;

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
