/*
 * Lays out the main window, brings it to its start-up state and turns clicks into calls on the
 * printer commands, the firmware selection and the interface settings. The window is also the view
 * those parts are given: a click goes out through commands_ or selection_, and what they have to
 * show comes back through the overrides further down. Settings and run state sit in shared_, which
 * the commands and the settings functions use too. startUp has to run between construction and
 * showing, because the constructor leaves placeholder captions in the labels.
 */
#include "ui/Main.h"

#include "settings/CareerList.h"
#include "settings/SettingsFile.h"
#include "ui/DlgIFSet.h"
#include "ui/DlgTitle.h"
#include "ui/ProgramIcon.h"
#include "ui/WindowLook.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace {
// The client area below the menu bar holds every control, the recommendation text at the
// bottom whole, inside a 3-pixel border, a 19-pixel title bar and a 20-pixel menu bar.
constexpr QSize OuterSize(413, 350);
constexpr QSize ClientSize = clientSize(OuterSize, {.border = 3, .titleBar = 19, .menuBar = 20});
constexpr int ProgressPaintDelayMs = 3;

const QString RecommendText = QStringLiteral(
    "Recommendation:\r\nChange the DIP switches to the default setting before using this "
    "software.  (except the baud rate set for Serial interface.)");

// The menu owns the action it creates, so the returned pointer is for later access and must not be
// deleted.
QAction* addItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction* addSeparator(QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}
} // namespace

// Both callbacks hold links by reference, so links must outlive the window that receives these
// services. The setting passed to applyLineSettings is ignored; the call goes to links without it.
MainServices windowServices(PrinterLinks& links, FileDialog& fileDialog) {
    return {.fileDialog = fileDialog,
            .applyLineSettings = [&links](const InterfaceSetting&) { links.applyLineSettings(); },
            .shutdownPortAccess = [&links] { links.shutdownPortAccess(); }};
}

// commands_ and selection_ receive *this while the window is still being built and none of its
// controls exist, so their constructors must not call back into it. services_ has to stay declared
// before selection_, which takes the file dialog from it. The window flags leave a title bar with
// a close box but no minimise or maximise button.
Main::Main(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages,
           PointerService& pointer, MainServices services)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      shared_(shared), pacer_(pacer), link_(link), messages_(messages),
      services_(std::move(services)),
      commands_(shared, pacer, link, messages, pointer, *this, this),
      selection_(shared.State, *this, messages, services_.fileDialog) {
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Vantello for Orbeka Printers"));
    setWindowIcon(programIcon());
    buildMenus();
    buildControls();
    // Ties the window to the size its layout asks for, which follows the fixed-size client widget,
    // so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    centreOnScreen(this, OuterSize);
    connect(CmdStart, &QPushButton::clicked, this, &Main::CmdStart_Click);
}

void Main::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setFixedSize(ClientSize);
    client->setFont(timesFont(11.25));
    setCentralWidget(client);

    LblFileTitle = makeLabel(client, "LblFileTitle", QStringLiteral("File name:"), {56, 16, 89, 17},
                             Qt::AlignRight);

    LblFileName = makeLabel(client, "LblFileName", QStringLiteral("FileName"), {152, 8, 241, 25},
                            Qt::AlignHCenter);
    LblFileName->setFont(timesFont(14.25, true, true));
    setWhiteBox(LblFileName);
    setTextColour(LblFileName, Qt::red);
    // The caption shows "&" literally, so it cannot be the file name's buddy (a buddy takes "&"
    // as an access key); a screen reader gets it as the file name's description instead.
    LblFileName->setAccessibleDescription(LblFileTitle->text());

    LblFileSize = makeLabel(client, "LblFileSize", QStringLiteral("Size"), {272, 40, 121, 17},
                            Qt::AlignHCenter);

    LblNowLoading = makeLabel(client, "LblNowLoading", QStringLiteral("Now Loading..."),
                              {8, 48, 161, 81}, Qt::AlignHCenter);
    LblNowLoading->setFont(timesFont(24, true, true));
    setTextColour(LblNowLoading, Qt::red);

    CmdStart = new QPushButton(QStringLiteral("START"), client);
    CmdStart->setObjectName(QStringLiteral("CmdStart"));
    CmdStart->setGeometry(16, 72, 145, 65);
    CmdStart->setFont(timesFont(20.25, true));
    // Shown in the button's place during a load.
    LblNowLoading->raise();

    FraIF = new QGroupBox(QStringLiteral("Interface"), client);
    FraIF->setObjectName(QStringLiteral("FraIF"));
    FraIF->setGeometry(184, 64, 217, 113);
    FraIF->setFont(timesFont(14.25));

    LblSelIF = makeLabel(FraIF, "LblSelIF", QStringLiteral("Interface"), {16, 24, 185, 25},
                         Qt::AlignHCenter);
    LblSelIF->setFont(timesFont(12, true));
    setWhiteBox(LblSelIF);

    LblSelIFInfo = makeLabel(FraIF, "LblSelIFInfo", QStringLiteral("I/F Information"),
                             {16, 48, 185, 57}, Qt::AlignHCenter);
    LblSelIFInfo->setFont(timesFont(11.25));
    setWhiteBox(LblSelIFInfo);

    LblProgress =
        makeLabel(client, "LblProgress", QStringLiteral("0%"), {48, 128, 129, 17}, Qt::AlignRight);
    LblProgress->setFont(timesFont(11.25, false, true));
    setTextColour(LblProgress, Qt::black);

    PrBarSize = new QProgressBar(client);
    PrBarSize->setObjectName(QStringLiteral("PrBarSize"));
    PrBarSize->setGeometry(16, 144, 161, 17);
    // The range matches the percentage that progressChanged passes straight on. QProgressBar
    // ignores a value outside its range, so the bar would then keep its last position.
    PrBarSize->setRange(0, 100);
    PrBarSize->setValue(0);
    PrBarSize->setTextVisible(false);
    PrBarSize->setAccessibleName(QStringLiteral("Load progress"));

    // A progress step is painted a few milliseconds after it is set: inside the pacing wait
    // that follows the line's send, not in the event pass right after it, so that the repaint
    // and its round trip to the display server stay off the pace of the lines.
    progressPaint_ = new QTimer(this);
    progressPaint_->setSingleShot(true);
    progressPaint_->setInterval(ProgressPaintDelayMs);
    // Turning updates back on makes Qt repaint each widget with the value it holds at that moment,
    // so several changes made during the hold cost one repaint.
    connect(progressPaint_, &QTimer::timeout, this, [this] {
        LblProgress->setUpdatesEnabled(true);
        PrBarSize->setUpdatesEnabled(true);
    });

    // Lies over the progress bar.
    LblLoadTime = makeLabel(client, "LblLoadTime", QStringLiteral("Load Time"), {8, 144, 177, 17},
                            Qt::AlignHCenter);

    ChkAddSerialNo = new QCheckBox(QStringLiteral("Add Serial No."), client);
    ChkAddSerialNo->setObjectName(QStringLiteral("ChkAddSerialNo"));
    ChkAddSerialNo->setGeometry(48, 192, 145, 17);

    LblSerialNo = makeLabel(client, "LblSerialNo", QStringLiteral("Serial No."), {184, 192, 89, 17},
                            Qt::AlignRight);

    TxtSerialNo = new QLineEdit(QStringLiteral("0000000"), client);
    TxtSerialNo->setObjectName(QStringLiteral("TxtSerialNo"));
    TxtSerialNo->setGeometry(280, 184, 89, 25);
    TxtSerialNo->setFont(timesFont(12));
    TxtSerialNo->setMaxLength(10);
    // The validator acts on typing alone: it blocks characters that cannot lead to a match but
    // lets an incomplete number stand. CmdStart_Click passes the text on as it is at the click.
    TxtSerialNo->setValidator(new QRegularExpressionValidator(serialNoPattern(), TxtSerialNo));
    LblSerialNo->setBuddy(TxtSerialNo);

    LblSerialNoColumns[1] = makeLabel(client, "LblSerialNoColumns1", QStringLiteral("(Lumeo Only)"),
                                      {56, 208, 145, 17}, Qt::AlignLeft);
    LblSerialNoColumns[0] =
        makeLabel(client, "LblSerialNoColumns0", QStringLiteral("(7 to 10 columns)"),
                  {272, 216, 121, 17}, Qt::AlignLeft);
    // The column captions below the two controls describe them to a screen reader.
    ChkAddSerialNo->setAccessibleDescription(LblSerialNoColumns[1]->text());
    TxtSerialNo->setAccessibleDescription(LblSerialNoColumns[0]->text());

    // The lowest control in the client area: it ends at 232 + 65 = 297, so ClientSize must stay at
    // least that high for the text to show whole.
    LblRecommend = makeLabel(client, "LblRecommend", QStringLiteral("Recommendation:"),
                             {8, 232, 369, 65}, Qt::AlignLeft);
}

void Main::buildMenus() {
    MnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MnuFile->setObjectName(QStringLiteral("MnuFile"));
    MnuFileOpen = addItem(MnuFile, "MnuFileOpen", QStringLiteral("&Open ..."));
    connect(MnuFileOpen, &QAction::triggered, this, [this] { selection_.MnuFileOpen_Click(); });
    SepaF1 = addSeparator(MnuFile, "SepaF1");
    // Career entries appear only while the career list holds them.
    for (int i = 0; i < CareerSize; ++i) {
        // Each of the CareerSize actions is made once and later only renamed, shown or hidden.
        // Numbering in the menu starts at 1: i = 0 gives "&1) File" with 1 as the access key. The
        // handler captures i by value because the loop variable is gone by the time an entry is
        // chosen.
        const QByteArray name = "MnuFileCar" + QByteArray::number(i);
        MnuFileCar[i] = addItem(MnuFile, name.constData(), QStringLiteral("&%1) File").arg(i + 1));
        MnuFileCar[i]->setVisible(false);
        connect(MnuFileCar[i], &QAction::triggered, this,
                [this, i] { selection_.MnuFileCar_Click(i); });
    }
    SepaFC = addSeparator(MnuFile, "SepaFC");
    SepaFC->setVisible(false);
    MnuFileExit = addItem(MnuFile, "MnuFileExit", QStringLiteral("E&xit"));
    // Exit goes through close() rather than quitting directly, so closeEvent can still refuse it
    // and the settings are written just as with the close box.
    connect(MnuFileExit, &QAction::triggered, this, &QWidget::close);

    MnuSet = menuBar()->addMenu(QStringLiteral("&Set"));
    MnuSet->setObjectName(QStringLiteral("MnuSet"));
    MnuSetIF = addItem(MnuSet, "MnuSetIF", QStringLiteral("&Interface ..."));
    connect(MnuSetIF, &QAction::triggered, this, &Main::MnuSetIF_Click);
    SepaS1 = addSeparator(MnuSet, "SepaS1");
    MnuSetFMClear = MnuSet->addMenu(QStringLiteral("F.M. &Clear"));
    MnuSetFMClear->setObjectName(QStringLiteral("MnuSetFMClear"));
    MnuSetFMClearNVBI =
        addItem(MnuSetFMClear, "MnuSetFMClearNVBI", QStringLiteral("NV &Bit Image"));
    MnuSetFMClearNVUser = addItem(MnuSetFMClear, "MnuSetFMClearNVUser", QStringLiteral("NV &User"));
    connect(MnuSetFMClearNVBI, &QAction::triggered, this,
            [this] { commands_.nvClear().MnuSetFMClearNVBI_Click(); });
    connect(MnuSetFMClearNVUser, &QAction::triggered, this,
            [this] { commands_.nvClear().MnuSetFMClearNVUser_Click(); });
    SepaS2 = addSeparator(MnuSet, "SepaS2");
    MnuSetClrCar = addItem(MnuSet, "MnuSetClrCar", QStringLiteral("Clear C&areer"));
    connect(MnuSetClrCar, &QAction::triggered, this, &Main::MnuSetClrCar_Click);

    MnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    MnuHelp->setObjectName(QStringLiteral("MnuHelp"));
    MnuHelpVersion = addItem(MnuHelp, "MnuHelpVersion", QStringLiteral("&Version information ..."));
    connect(MnuHelpVersion, &QAction::triggered, this, &Main::MnuHelpVersion_Click);
    SepaH1 = addSeparator(MnuHelp, "SepaH1");
    // Choosing it inverts the check mark, which START and the serial-number stage read.
    MnuHelpLoadSN = addItem(MnuHelp, "MnuHelpLoadSN", QStringLiteral("&Load only Serial No."));
    MnuHelpLoadSN->setCheckable(true);
    MnuHelpLoadSN->setChecked(false);
}

// The order matters: defaults go in first, the title dialog then reads the settings file over
// them, and only after that are the link parameters and the interface summary derived.
void Main::startUp(const QString& argumentText) {
    RunState& state = shared_.State;

    // The switches are the whole argument text: exactly "-S" or "-E", in either case.
    const QString switches = argumentText.toUpper();
    // The whole text is compared, so "-e" keeps every item, "-s" hides Clear Career alone, and an
    // empty text or "-S -E" hides both Clear Career and the serial-number controls.
    if (switches != QStringLiteral("-E")) {
        SepaS2->setVisible(false);
        MnuSetClrCar->setVisible(false);
    }
    // The hidden check box and menu item can no longer be switched on by the user, so both stay
    // unchecked, and CmdStart_Click still reads them as off.
    if (switches != QStringLiteral("-S") && switches != QStringLiteral("-E")) {
        ChkAddSerialNo->hide();
        LblSerialNoColumns[0]->hide();
        LblSerialNoColumns[1]->hide();
        LblSerialNo->hide();
        TxtSerialNo->hide();
        SepaH1->setVisible(false);
        MnuHelpLoadSN->setVisible(false);
    }

    LblRecommend->setText(RecommendText);
    LblFileName->setText(QStringLiteral("-----"));
    LblFileSize->hide();
    CmdStart->setEnabled(false);
    ChkAddSerialNo->setEnabled(false);
    TxtSerialNo->setEnabled(false);
    LblNowLoading->hide();
    PrBarSize->hide();
    LblProgress->hide();

    // While this flag is set, MnuSetIF_Click skips its dialog. It must therefore stay set until
    // that call below has been made.
    state.Starting = FlagSet;
    Init_Setting(shared_);
    MnuSetClrCar_Click();
    services_.fileDialog.setInitialFolder(QDir::currentPath());
    {
        // Runs the reading step and closes itself.
        const auto readSettings = [this] { Read_Setting_File(shared_); };
        // exec() returns only when the dialog has closed itself, which is after the reading step,
        // so the code below already works with the settings read.
        DlgTitle title(pacer_, readSettings, this);
        title.exec();
    }
    MnuSetIF_Click();
    link_.Close_Port();
    TxtSerialNo->setText(Default_Serial_No(QDate::currentDate()));
    LblLoadTime->hide();
    if (state.CareerCount != 0)
        Career_File_Set(state, *this);
    state.Starting = FlagClear;
    services_.shutdownPortAccess();
}

// The close box and the Exit entry both end up here. Ignoring the event is what keeps the window
// open, and in that case nothing is written.
void Main::closeEvent(QCloseEvent* event) {
    // The running command, with the link open during its waits, goes on undisturbed; the
    // window stays.
    if (commands_.running()) {
        event->ignore();
        return;
    }
    Write_Setting_File(shared_);
    event->accept();
}

void Main::MnuHelpVersion_Click() {
    {
        // An empty function selects the version box, so no timer starts and exec() lasts until the
        // user closes it.
        DlgTitle title(pacer_, {}, this);
        title.exec();
    }
    setLoadTimeVisible(false);
}

void Main::MnuSetClrCar_Click() {
    clearCareer(shared_.State, *this);
}

// Serves both the menu entry and startUp. The dialog edits shared_.Setting in place through a
// reference, so its result is not checked: after a cancel, the steps below simply run again on
// unchanged settings.
void Main::MnuSetIF_Click() {
    // A changed interface mid-command would close another link than the one the running
    // command opened, leaving that one open.
    if (commands_.running())
        return;
    setLoadTimeVisible(false);
    if (!isSet(shared_.State.Starting)) {
        DlgIFSet dialog(shared_.Setting, this);
        dialog.exec();
    }
    applyLinkParameters(shared_.Setting, services_.applyLineSettings);
    const InterfaceSummary summary = interfaceSummaryText(shared_.Setting);
    LblSelIF->setText(summary.selIF);
    LblSelIFInfo->setText(summary.selIFInfo);
}

void Main::setStartEnabled(bool on) {
    CmdStart->setEnabled(on);
}

// Separate from setStartEnabled because a load hides the button to uncover the "Now Loading..."
// label, while commandStarted on its own only greys it out.
void Main::setStartVisible(bool on) {
    CmdStart->setVisible(on);
}

// Disabling the menu's own action blocks the whole menu from the menu bar and leaves the state of
// its entries alone, so they come back as they were.
void Main::setMenusEnabled(bool on) {
    MnuFile->menuAction()->setEnabled(on);
    MnuSet->menuAction()->setEnabled(on);
    MnuHelp->menuAction()->setEnabled(on);
}

void Main::setSerialNoControlsEnabled(bool on) {
    ChkAddSerialNo->setEnabled(on);
    TxtSerialNo->setEnabled(on);
}

// Visibility and caption both feed START's description, so each of the two setters refreshes it;
// without that a screen reader could read out an old load time.
void Main::setLoadTimeVisible(bool on) {
    LblLoadTime->setVisible(on);
    describeLoadResult();
}

void Main::setLoadTimeCaption(const QString& text) {
    LblLoadTime->setText(text);
    describeLoadResult();
}

void Main::describeLoadResult() {
    // isHidden() reports the label's own state. isVisible() would also be false while the window
    // itself is not yet shown, as during startUp.
    CmdStart->setAccessibleDescription(LblLoadTime->isHidden() ? QString() : LblLoadTime->text());
}

// The number and both switches are copied at the click, so the load works with the values as they
// stood then.
void Main::CmdStart_Click() {
    // Nothing keeps focus while the load disables the controls one by one, so a screen reader
    // announces none of them; afterwards START has it back and reads the load time with it.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // The load sequence itself does nothing while another command runs.
    commands_.sequence().start(
        {TxtSerialNo->text(), ChkAddSerialNo->isChecked(), MnuHelpLoadSN->isChecked()});
    // Needs START enabled again, as commandEnded leaves it, because setFocus() has no effect on a
    // disabled widget.
    CmdStart->setFocus();
}

void Main::setNowLoadingVisible(bool on) {
    LblNowLoading->setVisible(on);
}

void Main::setProgressVisible(bool on) {
    LblProgress->setVisible(on);
    PrBarSize->setVisible(on);
}

// The hold comes before the change: with updates off, setText() triggers no repaint of its own,
// and the new text waits for the timer.
void Main::setProgressCaption(const QString& text) {
    holdProgressPaint();
    LblProgress->setText(text);
}

void Main::progressChanged(int percent) {
    holdProgressPaint();
    PrBarSize->setValue(percent);
}

// A running timer is left alone rather than restarted, since changes arriving faster than the
// delay would otherwise put the repaint off again and again. Changes at 0, 1 and 2 ms thus share
// one repaint due at 3 ms, which shows the last of them. The timeout is delivered only when events
// are processed.
void Main::holdProgressPaint() {
    LblProgress->setUpdatesEnabled(false);
    PrBarSize->setUpdatesEnabled(false);
    if (!progressPaint_->isActive())
        progressPaint_->start();
}

// Text set from code is not held back by the validator, but the field still cuts it to its maximum
// of 10 characters.
void Main::setSerialNoText(const QString& text) {
    TxtSerialNo->setText(text);
}

// Only an explicit Yes lets the load go on; every other answer counts as a refusal.
bool Main::loadDespiteCheck(const FirmwareProblem& first) {
    return messages_.show(MessageId::LoadUnsoundFirmware, {first.placed()}) == MessageAnswer::Yes;
}

// The caption must begin with "&", as only the rest of it is escaped: "&1) a&b.bin" becomes "&1)
// a&&b.bin" and shows as "1) a&b.bin". The index is not checked and must lie between 0 and
// CareerSize - 1.
void Main::showCareerEntry(int index, const QString& caption) {
    // The leading "&" makes the digit the access key; an "&" in the file name is doubled so
    // that the entry shows the name as it stands.
    MnuFileCar[index]->setText(caption.left(1) +
                               QString(caption.mid(1)).replace(u'&', QStringLiteral("&&")));
    MnuFileCar[index]->setVisible(true);
}

void Main::hideCareerEntry(int index) {
    MnuFileCar[index]->setVisible(false);
}

// SepaFC divides the career entries from Exit. With no entries SepaF1 already does that, so a
// second line would be redundant.
void Main::setCareerSeparatorVisible(bool on) {
    SepaFC->setVisible(on);
}

void Main::setFileName(const QString& text) {
    LblFileName->setText(text);
}

void Main::setFileSize(const QString& text) {
    LblFileSize->setText(text);
}

// startUp hides the size label, so setting a text alone shows nothing until this is called with
// true.
void Main::setFileSizeVisible(bool on) {
    LblFileSize->setVisible(on);
}
