#include "ui/DlgTitle.h"

#include "BuildConfig.h"
#include "settings/SettingsFile.h"
#include "ui/ProgramIcon.h"
#include "ui/WindowLook.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

DlgTitle::DlgTitle(Shared& shared, Pacer& pacer, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint), shared_(shared), pacer_(pacer),
      startUpMode_(isSet(shared.State.Starting)) {
    setObjectName(QStringLiteral("DlgTitle"));
    setWindowIcon(Program_Icon());
    setFont(Times_Font(9));
    // Outer 425 x 152 with a 3-pixel dialog border and no title bar.
    setFixedSize(419, 146);
    Centre_On_Screen(this, QSize(425, 152));

    ImgLogo = Make_Label(this, "ImgLogo", QString(), {16, 16, 32, 32}, Qt::AlignLeft);
    ImgLogo->setPixmap(Program_Icon().pixmap(32, 32));

    LblTitle =
        Make_Label(this, "LblTitle", QStringLiteral("Vantello"), {88, 8, 305, 49}, Qt::AlignLeft);
    LblTitle->setFont(Times_Font(27.75, true, true));
    Set_Text_Colour(LblTitle, Qt::blue);

    LblTitle2 = Make_Label(this, "LblTitle2", QStringLiteral("for Orbeka Printers"),
                           {112, 48, 281, 33}, Qt::AlignHCenter);
    LblTitle2->setFont(Times_Font(18, false, true));
    Set_Text_Colour(LblTitle2, Qt::black);

    LblVersion = Make_Label(this, "LblVersion", QStringLiteral("Version"), {104, 80, 257, 33},
                            Qt::AlignHCenter);
    LblVersion->setFont(Times_Font(18, true, true));
    Set_Text_Colour(LblVersion, Qt::red);

    CmdClose = new QPushButton(QStringLiteral("Close"), this);
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    CmdClose->setGeometry(16, 96, 81, 25);
    CmdClose->setDefault(true);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::accept);

    LblCopyright =
        Make_Label(this, "LblCopyright", QString(), {40, 128, 377, 17}, Qt::AlignHCenter);
    LblCopyright->setFont(Times_Font(9, false, true));

    TmrTitle = new QTimer(this);
    TmrTitle->setObjectName(QStringLiteral("TmrTitle"));
    TmrTitle->setInterval(1000);
    connect(TmrTitle, &QTimer::timeout, this, &DlgTitle::TmrTitle_Timer);

    CmdClose->setVisible(!startUpMode_);
    if (startUpMode_)
        TmrTitle->start();
    LblVersion->setText(Version_Text(BuildConfig::VersionMajor, BuildConfig::VersionMinor));
    LblCopyright->setText(QString::fromUtf8(BuildConfig::LegalNotice));
}

void DlgTitle::reject() {
    if (!startUpMode_)
        QDialog::reject();
}

void DlgTitle::TmrTitle_Timer() {
    TmrTitle->stop();
    Read_Setting_File(shared_);
    pacer_.Wait_Time(1000);
    accept();
}
