// The main window's settings and files as the technician meets them: the career entries of
// Vantello.ini in the File menu after start-up and back in the file at close, File > Open with
// its size limits and refusal, a career entry moving to the front, Clear Career, and
// Set > Interface with its dialog and the summary it leaves in the window.
#include "MainRig.h"
#include "ModalWatch.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {
// The settings test writes this text with a date and time after it as the first line of
// Vantello.ini. After the close it compares only this prefix, so the moment of writing does not
// affect the result.
const QByteArray Header = "Vantello  for Orbeka Printers    ";

// A firmware file of `size` bytes in the rig's folder; returns its full path.
QString firmwareFile(MainRig& rig, const QString& name, qint64 size) {
    const QString path = rig.workDir.filePath(name);
    QFile f(path);
    // The short-circuit means that nothing is written unless the open succeeds. A missing or short
    // file would turn the size-limit rows into tests of something else, so the run aborts here.
    // The file is closed when `f` goes out of scope, which puts its bytes on disk before the
    // caller uses the path.
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(size, 'S')) != size)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Serves both to write the career entries and to state what is expected back, so a change of
// format has to be made only once. The order of `paths` is the order of the lines, and an empty
// list gives an empty array.
QByteArray fileLines(const QStringList& paths) {
    QByteArray out;
    for (const QString& path : paths)
        out += "FILE= " + path.toUtf8() + "\r\n";
    return out;
}

// The career entries and SepaFC as the File menu shows them, in order.
QStringList careerMenu(MainRig& rig) {
    // Hidden actions are skipped, so an empty result means that neither an entry nor the separator
    // shows. The texts keep their access-key markers: R&D.hex as entry 2 reads "&2) R&&D.hex".
    QStringList out;
    for (const char* name :
         {"MnuFileCar0", "MnuFileCar1", "MnuFileCar2", "MnuFileCar3", "MnuFileCar4", "SepaFC"}) {
        QAction* a = rig.item(name);
        if (a->isVisible())
            out << (a->isSeparator() ? QString("-") : a->text());
    }
    return out;
}

QString text(MainRig& rig, const char* label) {
    return rig.control<QLabel>(label)->text();
}

// Asks isHidden() because isVisible() is false for a child of a window that has not been shown,
// and some of these tests never show theirs.
bool loadTimeShown(MainRig& rig) {
    return !rig.control("LblLoadTime")->isHidden();
}
} // namespace

class TestMainSettings : public QObject {
    Q_OBJECT
private slots:
    // Follows one settings file through a whole session: read at start-up, reordered by a menu
    // choice, then written at close and compared byte for byte.
    void careerListFromTheSettingsFileAndBack() {
        MainRig rig;
        const QString a = firmwareFile(rig, "a.hex", 40000);
        // Only the path is made, no file: being listed does not depend on the file existing. The
        // ampersand in the name checks that it is doubled for the menu.
        const QString rd = rig.workDir.filePath("R&D.hex");
        const QString c = firmwareFile(rig, "c.hex", 39000);
        // The uneven spacing, such as the blank after "Odd", is deliberate input: the same bytes
        // must come back at close.
        const QByteArray keys =
            "Interface=L\r\nCOMBaud= 9600\r\nCOMParity=Odd \r\nLANSendPort= 9101\r\n";
        QFile ini(rig.workDir.filePath("Vantello.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(Header + "01-02-2025  10:00:00\r\n" + keys + fileLines({a, rd, c}));
        // Closing flushes the text to disk before start-up reads it, and lets the same QFile be
        // opened again for reading after the window has closed.
        ini.close();

        rig.window.startUp("");
        rig.window.show();
        QCOMPARE(careerMenu(rig), (QStringList{"&1) a.hex", "&2) R&&D.hex", "&3) c.hex", "-"}));
        QCOMPARE(rig.item("MnuFileCar1")->iconText(), QString("2) R&D.hex")); // as shown
        QCOMPARE(text(rig, "LblSelIF"), QString("LAN I/F"));

        // File > Open, cancelled: the dialog opened in the program's folder; nothing changes.
        rig.window.setLoadTimeVisible(true);
        // No answer is queued for the file dialog, which makes this a cancel. The load time was
        // put on show first, so finding it hidden afterwards proves that the menu action hid it.
        rig.item("MnuFileOpen")->trigger();
        QCOMPARE(rig.fileDialog.showings.size(), 1);
        QCOMPARE(rig.fileDialog.showings[0].title, QString("Select the Firmware File"));
        QCOMPARE(rig.fileDialog.showings[0].filter, QString("Firmware File (*.hex)|*.hex"));
        // Both sides are made canonical because one folder can be spelled in several ways, for
        // example through a symbolic link to the temporary directory.
        QCOMPARE(QDir(rig.fileDialog.showings[0].initialFolder).canonicalPath(),
                 QDir(rig.workDir.path()).canonicalPath());
        QCOMPARE(text(rig, "LblFileName"), QString("-----"));
        QVERIFY(!loadTimeShown(rig));

        // Entry 3 is chosen and moves to the front.
        rig.window.setLoadTimeVisible(true);
        rig.item("MnuFileCar2")->trigger();
        QCOMPARE(careerMenu(rig), (QStringList{"&1) c.hex", "&2) a.hex", "&3) R&&D.hex", "-"}));
        QCOMPARE(text(rig, "LblFileName"), QString("c.hex"));
        // A kilobyte counts as 1000 bytes here: 39000 gives 39, where 1024 would give 38.
        QCOMPARE(text(rig, "LblFileSize"), QString(" 39Kbytes"));
        QVERIFY(rig.control("CmdStart")->isEnabled());
        QVERIFY(!loadTimeShown(rig));
        QVERIFY(rig.messages.shown.isEmpty());

        // The file written at close: what was read, with the career list in its new order.
        QVERIFY(rig.window.close());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray written = ini.readAll();
        QVERIFY(written.startsWith(Header));
        // Skips the first line, with its date and time, by starting two bytes past the first CR
        // LF. Everything after it must match, with c.hex now ahead of a.hex and R&D.hex.
        QCOMPARE(written.mid(written.indexOf("\r\n") + 2), keys + fileLines({c, a, rd}));
    }

    // The rows sit on both sides of each limit: 38,999 is refused and 39,000 accepted, 1,289,099
    // accepted and 1,289,100 refused. The two refusals are answered differently, yet must end the
    // same way.
    void fileOpenEnforcesTheSizeLimits_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<MessageAnswer>("answer"); // to the refusal message
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("sizeCaption");
        QTest::newRow("38,999 bytes, OK") << qint64(38999) << MessageAnswer::Ok << false << "";
        QTest::newRow("39,000 bytes") << qint64(39000) << MessageAnswer::Ok << true << " 39Kbytes";
        QTest::newRow("1,289,099 bytes")
            << qint64(1289099) << MessageAnswer::Ok << true << " 1289Kbytes";
        QTest::newRow("1,289,100 bytes, Cancel")
            << qint64(1289100) << MessageAnswer::Cancel << false << "";
    }
    void fileOpenEnforcesTheSizeLimits() {
        QFETCH(qint64, size);
        QFETCH(MessageAnswer, answer);
        QFETCH(bool, accepted);
        QFETCH(QString, sizeCaption);
        MainRig rig;
        const QString path = firmwareFile(rig, "fw.hex", size);
        rig.fileDialog.answers.push_back({path, "fw.hex"});
        // Queued for every row, but an accepted file raises no message and leaves the answer
        // unused.
        rig.messages.answers.push_back(answer);
        rig.window.setLoadTimeVisible(true);

        rig.item("MnuFileOpen")->trigger();

        QVERIFY(!loadTimeShown(rig));
        QCOMPARE(text(rig, "LblFileName"), accepted ? QString("fw.hex") : QString("-----"));
        QCOMPARE(rig.control("LblFileSize")->isHidden(), !accepted);
        // Refused rows carry an empty caption that is not compared; for them it is enough that the
        // size label is hidden.
        if (accepted)
            QCOMPARE(text(rig, "LblFileSize"), sizeCaption);
        for (const char* name : {"CmdStart", "ChkAddSerialNo", "TxtSerialNo"})
            QVERIFY2(rig.control(name)->isEnabled() == accepted, name);
        QCOMPARE(rig.shared.State.FirmwarePath, accepted ? path : QString());
        QCOMPARE(rig.messages.shown.size(), accepted ? 0 : 1);
        if (!accepted) {
            // Index 0 is valid here, because a failed count check above would already have left
            // the test.
            const ShownMessage& m = rig.messages.shown[0];
            QCOMPARE(m.text, QString("Cannot open the selected file."));
            QCOMPARE(m.title, QString("Open ERROR!!"));
            QCOMPARE(m.icon, MessageIcon::Warning);
            QCOMPARE(m.buttons, MessageButtons::OkCancel);
        }
        // Refused or not, the file is career entry 1.
        QCOMPARE(careerMenu(rig), (QStringList{"&1) fw.hex", "-"}));
    }

    void clearCareerKeepsTheSelection() {
        MainRig rig;
        // Opened in the order x, y, so the later file stands at the front of the list.
        for (const char* name : {"x.hex", "y.hex"}) {
            rig.fileDialog.answers.push_back({firmwareFile(rig, name, 39000), name});
            rig.item("MnuFileOpen")->trigger();
        }
        QCOMPARE(careerMenu(rig), (QStringList{"&1) y.hex", "&2) x.hex", "-"}));
        rig.window.setLoadTimeVisible(true);

        rig.item("MnuSetClrCar")->trigger();
        QCOMPARE(careerMenu(rig), QStringList());
        QVERIFY(!loadTimeShown(rig));
        QCOMPARE(text(rig, "LblFileName"), QString("y.hex"));
        QVERIFY(rig.control("CmdStart")->isEnabled());

        // The next file chosen is entry 1 of a fresh list.
        rig.fileDialog.answers.push_back({rig.workDir.filePath("x.hex"), "x.hex"});
        // x.hex was in the list before the clearing. It must come back alone, without y.hex behind
        // it.
        rig.item("MnuFileOpen")->trigger();
        QCOMPARE(careerMenu(rig), (QStringList{"&1) x.hex", "-"}));
    }

    void setInterfaceShowsTheDialogAndTheSummary_data() {
        QTest::addColumn<int>("option");    // OptIF index clicked in the dialog
        QTest::addColumn<int>("baudIndex"); // CboCOMBaud entry chosen
        QTest::addColumn<QString>("octets");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("selIF");
        QTest::addColumn<QString>("selIFInfo");
        QTest::addColumn<bool>("lineSettingsApplied");
        QTest::addColumn<int>("lptBase");
        QTest::newRow("Change to LAN") << 3 << 4 << "10.0.0.5"
                                       << "CmdSet"
                                       << "LAN I/F"
                                       << " Printer IP=10.0.0.5\r\n Send Port=9100" << false << 0;
        QTest::newRow("Change to 9,600 baud") << 0 << 2 << ""
                                              << "CmdSet"
                                              << "Serial I/F"
                                              << "COM1:\r\n 9600bps   N,8,1" << true << 0;
        QTest::newRow("Change to parallel") << 1 << 4 << ""
                                            << "CmdSet"
                                            << "Parallel I/F"
                                            << "LPT1: (378h)" << false << 0x378;
        // All three kinds of edit are made before Cancel, and none may survive: the summary still
        // shows COM1 at 19200. The line settings are applied even so, because the interface in
        // force is serial.
        QTest::newRow("Cancel after edits") << 3 << 2 << "10.0.0.5"
                                            << "CmdCancel"
                                            << "Serial I/F"
                                            << "COM1:\r\n 19200bps   N,8,1" << true << 0;
    }
    void setInterfaceShowsTheDialogAndTheSummary() {
        QFETCH(int, option);
        QFETCH(int, baudIndex);
        QFETCH(QString, octets);
        QFETCH(QString, button);
        QFETCH(QString, selIF);
        QFETCH(QString, selIFInfo);
        QFETCH(bool, lineSettingsApplied);
        QFETCH(int, lptBase);
        MainRig rig;
        // Puts the defaults in force without running start-up, which would itself record "apply
        // line settings" and make the check for that step below pass in every row.
        Init_Setting(rig.shared);
        rig.window.show();
        rig.window.setLoadTimeVisible(true);
        QString title;
        QWidget* owner = nullptr;
        bool loadTimeHiddenFirst = false;
        // Has to be armed before the menu action, which does not return until the dialog has
        // closed. The findings are stored and checked afterwards, since a failing QVERIFY in here
        // would leave only the lambda.
        whenModalOpens([&](QWidget* dialog) {
            title = dialog->windowTitle();
            owner = dialog->parentWidget();
            loadTimeHiddenFirst = !loadTimeShown(rig);
            dialog->findChild<QRadioButton*>(QString("OptIF(%1)").arg(option))->click();
            dialog->findChild<QComboBox*>("CboCOMBaud")->setCurrentIndex(baudIndex);
            const QStringList parts = octets.split('.', Qt::SkipEmptyParts);
            for (int i = 0; i < parts.size(); ++i)
                dialog->findChild<QLineEdit*>(QString("TxtLANPrnIP(%1)").arg(i))->setText(parts[i]);
            // This click ends the dialog; without it the trigger below would never return.
            dialog->findChild<QPushButton*>(button)->click();
        });

        rig.item("MnuSetIF")->trigger();

        QCOMPARE(title, QString("Interface Setting"));
        QCOMPARE(owner, &rig.window);
        QVERIFY(loadTimeHiddenFirst);
        QVERIFY(!loadTimeShown(rig));
        QCOMPARE(text(rig, "LblSelIF"), selIF);
        QCOMPARE(text(rig, "LblSelIFInfo"), selIFInfo);
        QCOMPARE(rig.transport.steps.contains("apply line settings"), lineSettingsApplied);
        QCOMPARE(int(rig.shared.Setting.LPTBase), lptBase);
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMainSettings)
#include "tst_main_settings.moc"
