/*
 * Sets up one fixed-size window for two uses and decides between them once, by whether a reading
 * step was passed in. With a step, the constructor starts a timer whose handler runs the step,
 * waits through the pacer and accepts the dialog. Without one the timer stays idle and the Close
 * button accepts it instead.
 */
#include "ui/DlgTitle.h"

#include "BuildConfig.h"
#include "ui/ProgramIcon.h"
#include "ui/WindowLook.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

// startUpMode_ tests the member readSettings_, not the parameter, which has been moved from by
// then. This relies on readSettings_ being declared before startUpMode_ in the class, since
// members are initialised in declaration order.
DlgTitle::DlgTitle(Pacer& pacer, std::function<void()> readSettings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint), pacer_(pacer),
      readSettings_(std::move(readSettings)), startUpMode_(bool(readSettings_)) {
    setObjectName(QStringLiteral("DlgTitle"));
    setWindowIcon(programIcon());
    setFont(timesFont(9));
    // A 3-pixel dialog border and no title bar.
    const QSize outerSize(425, 152);
    setFixedSize(clientSize(outerSize, {.border = 3}));
    centreOnScreen(this, outerSize);

    ImgLogo = makeLabel(this, "ImgLogo", QString(), {16, 16, 32, 32}, Qt::AlignLeft);
    ImgLogo->setPixmap(programIcon().pixmap(32, 32));

    LblTitle =
        makeLabel(this, "LblTitle", QStringLiteral("Vantello"), {88, 8, 305, 49}, Qt::AlignLeft);
    LblTitle->setFont(timesFont(27.75, true, true));
    setTextColour(LblTitle, Qt::blue);

    LblTitle2 = makeLabel(this, "LblTitle2", QStringLiteral("for Orbeka Printers"),
                          {112, 48, 281, 33}, Qt::AlignHCenter);
    LblTitle2->setFont(timesFont(18, false, true));
    setTextColour(LblTitle2, Qt::black);
    // No title bar shows a caption: the two title lines name the window for a screen reader.
    setAccessibleName(LblTitle->text() + u' ' + LblTitle2->text());

    LblVersion = makeLabel(this, "LblVersion", QStringLiteral("Version"), {104, 80, 257, 33},
                           Qt::AlignHCenter);
    LblVersion->setFont(timesFont(18, true, true));
    setTextColour(LblVersion, Qt::red);

    CmdClose = new QPushButton(QStringLiteral("Close"), this);
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    CmdClose->setGeometry(16, 96, 81, 25);
    CmdClose->setDefault(true);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::accept);

    LblCopyright = makeLabel(this, "LblCopyright", QString(), {40, 128, 377, 17}, Qt::AlignHCenter);
    LblCopyright->setFont(timesFont(9, false, true));

    TmrTitle = new QTimer(this);
    TmrTitle->setObjectName(QStringLiteral("TmrTitle"));
    TmrTitle->setInterval(1000);
    connect(TmrTitle, &QTimer::timeout, this, &DlgTitle::TmrTitle_Timer);

    CmdClose->setVisible(!startUpMode_);
    if (startUpMode_)
        TmrTitle->start();
    LblVersion->setText(versionText(BuildConfig::VersionMajor, BuildConfig::VersionMinor));
    LblCopyright->setText(QString::fromUtf8(BuildConfig::LegalNotice));
}

// QDialog sends both Escape and a close request here. The timer handler ends the dialog through
// accept(), which does not pass this check.
void DlgTitle::reject() {
    if (!startUpMode_)
        QDialog::reject();
}

void DlgTitle::TmrTitle_Timer() {
    // The timer repeats, so it is stopped first: if the step or the wait processes events, another
    // timeout would otherwise start the reading again.
    TmrTitle->stop();
    readSettings_();
    pacer_.Wait_Time(1000);
    accept();
}
