// The title dialog in both modes: the splash that runs the settings-reading step it is given,
// waits a second and closes itself, the version box that Close, Enter and Escape close, the
// version text rule, and the look of its controls.
#include "BuildConfig.h"
#include "FakeClock.h"
#include "FakeEventPump.h"
#include "ModalWatch.h"
#include "ui/DlgTitle.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Runs DlgTitle on a fake clock, so that the moment of each step can be compared with the moment
// the dialog opened. Given a settings-reading step, the dialog is a splash with a running timer;
// built without one, it is the version box with its Close button showing. exec() blocks, so a test
// that opens the dialog first registers with whenModalOpens what to do to it, and then checks the
// state left behind. The remaining tests only build the dialog and inspect its child widgets,
// found by object name.
struct TitleRig {
    FakeClock clock;
    // Members are built in the order they are declared, so the clock must stay above the pump and
    // both above the pacer that takes them.
    FakeEventPump pump{clock};
    Pacer pacer{clock, pump};
};

class TestTitleDialog : public QObject {
    Q_OBJECT
private slots:
    // The major number is written in upper-case hex and the minor in decimal, padded to two
    // digits: 10 and 15 give "A.15", 2 and 5 give "2.05".
    void versionText_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.15") << 2 << 15 << "Version 2.15";
        QTest::newRow("minor 5 gets its zero") << 2 << 5 << "Version 2.05";
        QTest::newRow("minor 0") << 3 << 0 << "Version 3.00";
        QTest::newRow("major 10 in hex") << 10 << 15 << "Version A.15";
        QTest::newRow("major 255 in hex") << 255 << 99 << "Version FF.99";
    }
    void versionText() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, text);
        // The leading :: is needed: inside the class the plain name finds this test slot, not the
        // function under test.
        QCOMPARE(::versionText(major, minor), text);
    }

    void splashClosesItselfAfterItsWait() {
        TitleRig rig;
        QList<double> readsAt;
        // Noting the time of each call lets one list show both how often the step ran and when.
        DlgTitle dialog(rig.pacer, [&] { readsAt << rig.clock.now(); });
        // isHidden() rather than !isVisible(): until the dialog is shown, no child is visible,
        // hidden on purpose or not.
        QVERIFY(dialog.findChild<QPushButton*>("CmdClose")->isHidden());
        auto* timer = dialog.findChild<QTimer*>("TmrTitle");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);

        bool openAfterEscape = false;
        double clockAtEscape = 0;
        whenModalOpens([&](QWidget* modal) {
            // Escape has no button to press: the splash stays until its timer.
            QTest::keyClick(modal, Qt::Key_Escape);
            // Kept in locals because the dialog has closed by the time exec() returns.
            openAfterEscape = modal->isVisible();
            clockAtEscape = rig.clock.now();
        });
        const double start = rig.clock.now();
        dialog.exec();

        QVERIFY(openAfterEscape);
        // No fake time had passed at the key press, so the dialog was still open before its wait,
        // not after it.
        QCOMPARE(clockAtEscape, start);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!timer->isActive());
        // The settings are read once, then the one-second wait runs before the dialog closes.
        QCOMPARE(readsAt, QList<double>{start});
        // The clock counts in seconds as a double; rounding to whole milliseconds keeps
        // floating-point error out of the comparison.
        QCOMPARE(qRound((rig.clock.now() - start) * 1000), 1000);
    }

    // The value is the key to press, with 0 standing for a mouse click on the button.
    void versionBoxCloses_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("Close button") << 0;
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void versionBoxCloses() {
        QFETCH(int, how);
        TitleRig rig;
        DlgTitle dialog(rig.pacer);
        auto* close = dialog.findChild<QPushButton*>("CmdClose");
        QVERIFY(!close->isHidden());
        QVERIFY(close->isDefault());
        QVERIFY(!dialog.findChild<QTimer*>("TmrTitle")->isActive());
        whenModalOpens([&](QWidget* modal) {
            if (how == 0)
                QTest::mouseClick(close, Qt::LeftButton);
            else
                QTest::keyClick(modal, Qt::Key(how));
        });
        const double start = rig.clock.now();
        QVERIFY(dialog.exec() != -1); // -1: left open and closed by the watch
        // The clock has not moved, so closing the box involves no wait.
        QCOMPARE(rig.clock.now(), start);
    }

    void texts() {
        TitleRig rig;
        DlgTitle dialog(rig.pacer);
        QCOMPARE(dialog.findChild<QLabel*>("LblVersion")->text(),
                 ::versionText(BuildConfig::VersionMajor, BuildConfig::VersionMinor));
        // The literal pins the number itself, which the comparison above would let change
        // unnoticed. A new version has to be entered here and in the LblVersion row of look_data.
        QCOMPARE(dialog.findChild<QLabel*>("LblVersion")->text(), QString("Version 2.15"));
        QCOMPARE(dialog.findChild<QLabel*>("LblCopyright")->text(),
                 QString::fromUtf8(BuildConfig::LegalNotice));
        QCOMPARE(dialog.windowTitle(), QString());
        QVERIFY(!dialog.findChild<QLabel*>("ImgLogo")->pixmap().isNull());
    }

    // Each row's name is also the object name that look() searches for. An empty colour means the
    // colour is not checked.
    void look_data() {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QString>("colour");
        // clang-format off
        QTest::newRow("ImgLogo") << QRect(16, 16, 32, 32) << "" << 9.0 << false << false << "";
        QTest::newRow("LblTitle") << QRect(88, 8, 305, 49) << "Vantello" << 27.75 << true << true << "#0000ff";
        QTest::newRow("LblTitle2") << QRect(112, 48, 281, 33) << "for Orbeka Printers" << 18.0 << false << true << "#000000";
        QTest::newRow("LblVersion") << QRect(104, 80, 257, 33) << "Version 2.15" << 18.0 << true << true << "#ff0000";
        QTest::newRow("CmdClose") << QRect(16, 96, 81, 25) << "Close" << 9.0 << false << false << "";
        QTest::newRow("LblCopyright") << QRect(40, 128, 377, 17) << BuildConfig::LegalNotice << 9.0 << false << true << "";
        // clang-format on
    }
    void look() {
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(QString, colour);
        TitleRig rig;
        DlgTitle dialog(rig.pacer);
        QCOMPARE(dialog.size(), QSize(419, 146));
        // A misspelt row name or a renamed control gives null here, and the next check stops the
        // test before it is used.
        auto* w = dialog.findChild<QWidget*>(QTest::currentDataTag());
        QVERIFY(w);
        QCOMPARE(w->geometry(), place);
        if (auto* label = qobject_cast<QLabel*>(w))
            QCOMPARE(label->text(), caption);
        else
            QCOMPARE(qobject_cast<QPushButton*>(w)->text(), caption);
        QCOMPARE(w->font().family(), QString("Times New Roman"));
        // Points become pixels at 96 to the inch, whatever the screen: 27.75 points are 37 pixels,
        // 18 are 24 and 9 are 12.
        QCOMPARE(w->font().pixelSize(), qRound(points * 96 / 72));
        QCOMPARE(w->font().bold(), bold);
        QCOMPARE(w->font().italic(), italic);
        if (!colour.isEmpty())
            QCOMPARE(w->palette().color(QPalette::WindowText).name(), colour);
    }
};

QTEST_MAIN(TestTitleDialog)
#include "tst_title_dialog.moc"
