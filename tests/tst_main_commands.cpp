// The printer commands on the main window: the NV clear items with START and the close request
// held off while one waits, START stamping the serial number and advancing it, the question
// before a file that fails the check and none before harmless oddities, what TxtSerialNo
// accepts, and a whole START over the USB placeholder.
#include "MainRig.h"
#include "transports/UsbTransport.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// A sound S1 record of 14 bytes, 40 bytes with its line end; a thousand of them and the
// terminator make a file just over the smallest accepted.
const QByteArray FirmwareLine = "S1110000" + QByteArray(28, '0') + "EE\r\n";
const QByteArray Terminator = "S9030000FC\r\n";

// Selects a firmware file through File > Open, as the technician would: by default 1000
// records and the terminator.
void chooseFirmware(MainRig& rig,
                    const QByteArray& content = FirmwareLine.repeated(1000) + Terminator) {
    const QString path = rig.workDir.filePath("fw.hex");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    rig.fileDialog.answers.push_back({path, "fw.hex"});
    rig.item("MnuFileOpen")->trigger();
    QVERIFY(rig.control("CmdStart")->isEnabled());
}

// Types the text key by key as a keyboard of any layout would (QTest::keyClicks takes Latin-1
// only).
void type(QWidget* box, const QString& text) {
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void clickStart(MainRig& rig) {
    QTest::mouseClick(rig.control("CmdStart"), Qt::LeftButton);
}
} // namespace

class TestMainCommands : public QObject {
    Q_OBJECT
private slots:
    void nvClearHoldsStartAndCloseWhileItWaits() {
        MainRig rig;
        Init_Setting(rig.shared);
        rig.window.show();
        chooseFirmware(rig);
        rig.window.setLoadTimeVisible(true);

        // Two seconds into the 5000 ms wait: START, the close box, File > Exit, the other NV
        // item and Set > Interface are tried.
        QStringList stepsDuring;
        bool hourglass = false, loadTimeShown = true, closed = true, stillVisible = false;
        bool interfaceDialogOpened = false;
        rig.clock.after(2000, [&] {
            hourglass = rig.pointer.hourglass;
            loadTimeShown = !rig.control("LblLoadTime")->isHidden();
            clickStart(rig);
            closed = rig.window.close();
            rig.item("MnuFileExit")->trigger();
            stillVisible = rig.window.isVisible();
            rig.item("MnuSetFMClearNVUser")->trigger();
            // The interface dialog must not open; if it does, it is shut and noted.
            QTimer::singleShot(0, &rig.window, [&] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    interfaceDialogOpened = true;
                    dialog->reject();
                }
            });
            rig.item("MnuSetIF")->trigger();
            stepsDuring = rig.transport.steps;
        });
        rig.item("MnuSetFMClearNVBI")->trigger();

        QVERIFY(hourglass);
        QVERIFY(!loadTimeShown);
        QVERIFY(!closed);
        QVERIFY(stillVisible);
        QVERIFY(!interfaceDialogOpened);
        QCOMPARE(stepsDuring, (QStringList{"open", "send"}));
        QCOMPARE(rig.transport.steps,
                 stepsDuring + QStringList({"ready", "send", "drain", "close"}));
        QVERIFY(rig.transport.sends[0].bytes.startsWith("\x1B\x5A"
                                                        "DB"));
        QCOMPARE(rig.transport.sends[1].bytes,
                 QByteArray("\x1D\x2F\x00\n\nNVBI CLEAR\n\n\n\n\n", 20));
        QVERIFY(!rig.pointer.hourglass);
        QVERIFY(rig.control("LblLoadTime")->isHidden());
        QVERIFY(rig.messages.shown.isEmpty());

        // Once it has ended, START runs and the window closes again.
        clickStart(rig);
        QCOMPARE(rig.transport.steps.mid(stepsDuring.size() + 4, 2), (QStringList{"open", "send"}));
        QVERIFY(rig.window.close());
    }

    void startStampsAndAdvancesTheSerialNumber_data() {
        QTest::addColumn<bool>("loadOnly");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("firmwareLines");
        QTest::newRow("after the firmware") << false << 4 << 1000;
        QTest::newRow("Load only Serial No.") << true << 2 << 0;
    }
    void startStampsAndAdvancesTheSerialNumber() {
        QFETCH(bool, loadOnly);
        QFETCH(int, frames);
        QFETCH(int, firmwareLines);
        MainRig rig;
        rig.window.startUp("-S");
        rig.window.show();
        chooseFirmware(rig);
        if (loadOnly)
            rig.item("MnuHelpLoadSN")->trigger();
        QTest::mouseClick(rig.control("ChkAddSerialNo"), Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(rig.control<QCheckBox>("ChkAddSerialNo")->isChecked());
        auto* serialNo = rig.control<QLineEdit>("TxtSerialNo");
        serialNo->clear();
        type(serialNo, "03X0001");

        clickStart(rig);

        const QByteArray wire = rig.transport.wire();
        QCOMPARE(int(wire.count("\x1B\x5A")), frames);
        QCOMPARE(int(wire.count(FirmwareLine)), firmwareLines);
        QVERIFY(rig.transport.sends.last().bytes.contains("\nS20B0FFFD0303358303030319A\nS8"));
        QVERIFY(rig.transport.sends.last().bytes.endsWith('\n'));
        QCOMPARE(serialNo->text(), QString("03X0002"));
        QCOMPARE(rig.control<QLabel>("LblProgress")->text(), QString("100%"));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // A file whose third record's checksum is wrong: one question before anything is opened;
    // No ends START with nothing sent, Yes loads the file as it is.
    void startAsksBeforeLoadingAFileThatFailsTheCheck_data() {
        QTest::addColumn<MessageAnswer>("answer");
        QTest::newRow("No") << MessageAnswer::No;
        QTest::newRow("Yes") << MessageAnswer::Yes;
    }
    void startAsksBeforeLoadingAFileThatFailsTheCheck() {
        QFETCH(MessageAnswer, answer);
        MainRig rig;
        Init_Setting(rig.shared);
        rig.window.show();
        QByteArray content = FirmwareLine.repeated(1000) + Terminator;
        content.replace(2 * 40 + 36, 2, "EF");
        chooseFirmware(rig, content);
        rig.messages.answers.push_back(answer);

        clickStart(rig);

        QCOMPARE(rig.messages.shown.size(), 1);
        const ShownMessage& m = rig.messages.shown[0];
        QCOMPARE(m.text, QString("The firmware file fails the check: line 3: checksum EF, "
                                 "expected EE\n\nLoad it anyway?"));
        QCOMPARE(m.title, QString("Firmware Check"));
        QCOMPARE(m.icon, MessageIcon::Warning);
        QCOMPARE(m.buttons, MessageButtons::YesNo);
        if (answer == MessageAnswer::No) {
            QVERIFY(rig.transport.steps.isEmpty());
        } else {
            QCOMPARE(rig.transport.wire().mid(42), content);
            QCOMPARE(rig.control<QLabel>("LblLoadTime")->text(), QString("Time:  0m 1sec."));
        }
        QVERIFY(rig.control("CmdStart")->isEnabled() && !rig.control("CmdStart")->isHidden());
        QVERIFY(!isSet(rig.shared.State.Busy));
        QVERIFY(!rig.pointer.hourglass);
    }

    // Oddities that leave every record whole: START asks nothing and sends each line as the
    // file holds it (a last line without its end gets CR LF).
    void startLoadsAFileWithHarmlessOdditiesWithoutAsking_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("sent");
        const QByteArray records = FirmwareLine.repeated(1000) + Terminator;
        const QByteArray marked = "\xEF\xBB\xBFS00600004844521B\r\n" + records;
        QTest::newRow("blank lines after the terminator") << records + "\r\n\n"
                                                          << records + "\r\n\r\n";
        QTest::newRow("byte-order mark before the header") << marked << marked;
        QTest::newRow("Ctrl-Z after the last line") << records + "\x1A" << records + "\x1A\r\n";
    }
    void startLoadsAFileWithHarmlessOdditiesWithoutAsking() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, sent);
        MainRig rig;
        Init_Setting(rig.shared);
        rig.window.show();
        chooseFirmware(rig, content);

        clickStart(rig);

        QCOMPARE(rig.messages.shown.size(), 0);
        QCOMPARE(rig.transport.wire().mid(42), sent);
        QCOMPARE(rig.control<QLabel>("LblLoadTime")->text(), QString("Time:  0m 1sec."));
    }

    void serialNoBoxTakesPrintableAsciiOnly_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter outside ASCII") << QString("03X\u00E90001") << "03X0001";
        QTest::newRow("euro sign") << QString("03\u20AC") << "03";
        QTest::newRow("blank and tilde") << "A ~1"
                                         << "A ~1";
        QTest::newRow("eleven characters") << "03X00000001"
                                           << "03X0000000";
    }
    void serialNoBoxTakesPrintableAsciiOnly() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        MainRig rig;
        auto* box = rig.control<QLineEdit>("TxtSerialNo");
        box->clear();
        type(box, typed);
        QCOMPARE(box->text(), shown);
    }

    void startOverUsbRunsThrough() {
        MainRig rig;
        UsbTransport usb(rig.pacer);
        rig.link.setTransport(InterfaceUsb, &usb);
        Init_Setting(rig.shared);
        rig.shared.Setting.Interface = InterfaceUsb;
        rig.window.show();
        chooseFirmware(rig);
        const double before = rig.clock.now();

        clickStart(rig);

        // CR 5000, LP 3000, loading 2000, the load time 1000 and 3000 ms: every wait ran.
        QCOMPARE(qRound(rig.clock.now() - before), 14);
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(rig.transport.steps.isEmpty()); // no other link was touched
        QCOMPARE(rig.control<QLabel>("LblLoadTime")->text(), QString("Time:  0m 1sec."));
        QVERIFY(!rig.control("LblLoadTime")->isHidden());
        QCOMPARE(rig.control<QLabel>("LblProgress")->text(), QString("100%"));
        QVERIFY(rig.control("CmdStart")->isEnabled() && !rig.control("CmdStart")->isHidden());
        QVERIFY(!isSet(rig.shared.State.Busy));
        QVERIFY(!rig.pointer.hourglass);
    }
};

QTEST_MAIN(TestMainCommands)
#include "tst_main_commands.moc"
