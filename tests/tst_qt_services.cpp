// The real platform services of the window: message boxes with their exact text, title,
// icon and buttons and the answer pressed; the hourglass pointer; the instance lock.
#include "ModalWatch.h"
#include "platform/InstanceLock.h"
#include "ui/QtMessageService.h"
#include "ui/QtPointerService.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// Drives the window's message, pointer and lock services against real Qt and a real runtime
// folder. Rows from messageBox_data feed messageBox, which arms a handler, lets show open the box,
// and has the handler record and answer it before the results are compared. The pointer test works
// on Qt's application-wide override cursor, so it starts and ends with none set. The lock test
// relies on the folder that initTestCase puts into the environment.
class TestQtServices : public QObject {
    Q_OBJECT

    QTemporaryDir runtimeDir_;

private slots:
    // Qt Test runs this slot once before the tests, so the variable is set before
    // oneInstancePerProgramPath builds its first lock and checks where the lock file lies.
    void initTestCase() {
        // Lock files of these tests stay out of the user's own runtime folder.
        qputenv("XDG_RUNTIME_DIR", runtimeDir_.path().toLocal8Bit());
    }

    // Each kind of box by its message id: the text and title as shown, the icon and buttons,
    // and the answer to a key or a click.
    void messageBox_data() {
        // Each row must stream its values in this column order and with these exact types. That is
        // why the enum values in the rows are cast to int.
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("press"); // a key, or a standard button to click
        QTest::addColumn<int>("boxIcon");
        QTest::addColumn<int>("boxButtons");
        QTest::addColumn<int>("answer");
        // Standard buttons are bit flags, so a whole set compares as one int: Ok 0x400 with Cancel
        // 0x400000 gives 0x400400.
        const int ok = QMessageBox::Ok, okCancel = QMessageBox::Ok | QMessageBox::Cancel;
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        QTest::newRow("warning, OK by Enter")
            << int(MessageId::DataOutputFailed) << QStringList{} << "Failed the data output."
            << "Communication Error!!" << int(Qt::Key_Return) << int(QMessageBox::Warning) << ok
            << int(MessageAnswer::Ok);
        QTest::newRow("the open code in the text")
            << int(MessageId::PortOpenFailed) << QStringList{"0A"}
            << "Failed the port open or communication.  Code=0A"
            << "Communication ERROR!!" << int(Qt::Key_Return) << int(QMessageBox::Warning) << ok
            << int(MessageAnswer::Ok);
        // Escape has no Cancel button to press here; Qt lets a lone button answer it, hence Ok.
        QTest::newRow("information, Escape answers OK")
            << int(MessageId::SerialNoTooShort) << QStringList{}
            << "Serial number Error!! (6 columns or less)"
            << "S/No. ERROR!!" << int(Qt::Key_Escape) << int(QMessageBox::Information) << ok
            << int(MessageAnswer::Ok);
        QTest::newRow("OK and Cancel, Cancel clicked")
            << int(MessageId::FileOpenFailed) << QStringList{} << "Cannot open the selected file."
            << "Open ERROR!!" << int(QMessageBox::Cancel) << int(QMessageBox::Warning) << okCancel
            << int(MessageAnswer::Cancel);
        QTest::newRow("OK and Cancel, OK clicked")
            << int(MessageId::FileOpenFailed) << QStringList{} << "Cannot open the selected file."
            << "Open ERROR!!" << int(QMessageBox::Ok) << int(QMessageBox::Warning) << okCancel
            << int(MessageAnswer::Ok);
        // The second argument carries markup and a place marker of its own; both must reach the
        // box as typed, neither rendered nor filled in.
        QTest::newRow("no icon, two lines, markup and %1 shown as they are")
            << int(MessageId::LanPortError) << QStringList{" 1", "<b>refused</b> & %1 closed"}
            << "LAN Port ERROR!!  Number= 1\r\n<b>refused</b> & %1 closed"
            << "LAN Port Error!" << int(Qt::Key_Return) << int(QMessageBox::NoIcon) << ok
            << int(MessageAnswer::Ok);
        const QString question =
            "The firmware file fails the check: line 3: bad checksum\n\nLoad it anyway?";
        // Enter presses the default button, so this row fixes No as the default: a hasty Enter
        // must not load the file.
        QTest::newRow("the check's question, Enter answers No")
            << int(MessageId::LoadUnsoundFirmware) << QStringList{"line 3: bad checksum"}
            << question << "Firmware Check" << int(Qt::Key_Return) << int(QMessageBox::Warning)
            << yesNo << int(MessageAnswer::No);
        QTest::newRow("the check's question, Yes clicked")
            << int(MessageId::LoadUnsoundFirmware) << QStringList{"line 3: bad checksum"}
            << question << "Firmware Check" << int(QMessageBox::Yes) << int(QMessageBox::Warning)
            << yesNo << int(MessageAnswer::Yes);
    }
    // show returns only with an answer, so the handler that gives the answer has to be armed
    // before the call.
    void messageBox() {
        QFETCH(int, id);
        QFETCH(QStringList, arguments);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(int, press);
        QFETCH(int, boxIcon);
        QFETCH(int, boxButtons);
        QFETCH(int, answer);
        QWidget window;
        QtMessageService messages;
        messages.bindTo(&window);
        // After show, this pointer is only tested for null, never followed. The values to compare
        // are copied while the box is open, as the box may be gone by then.
        QMessageBox* seen = nullptr;
        QString seenText, seenTitle;
        // No icon and no button set have the value -1 (NoIcon is 0), so a value that was never
        // recorded cannot pass as a match.
        int seenIcon = -1, seenButtons = -1;
        whenModalOpens([&](QWidget* modal) {
            // Gives null for a modal widget of another kind, which the check after show then
            // reports.
            seen = qobject_cast<QMessageBox*>(modal);
            if (!seen)
                return;
            seenText = seen->text();
            seenTitle = seen->windowTitle();
            seenIcon = seen->icon();
            seenButtons = int(seen->standardButtons());
            // Under Qt's default format, AutoText, the markup row would be drawn in bold while
            // text() still returned the raw string, so comparing the text alone would not notice.
            QVERIFY(seen->textFormat() == Qt::PlainText);
            QCOMPARE(seen->parentWidget(), &window);
            // Keys and buttons can share one column because their values do not meet: Key_Return
            // is 0x01000004, Ok is 0x400. A row that clicks a further button, such as No, needs it
            // added here, or its value is sent as a key.
            if (press == QMessageBox::Ok || press == QMessageBox::Cancel ||
                press == QMessageBox::Yes)
                QTest::mouseClick(seen->button(QMessageBox::StandardButton(press)), Qt::LeftButton);
            else
                QTest::keyClick(seen, Qt::Key(press));
        });
        const MessageAnswer got = messages.show(MessageId(id), arguments);
        QVERIFY(seen);
        QCOMPARE(seenText, text);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenIcon, boxIcon);
        QCOMPARE(seenButtons, boxButtons);
        QCOMPARE(int(got), answer);
    }

    // Qt keeps override cursors on a stack and returns null when it is empty. The test walks
    // through show, repeated show, restore, and a restore with nothing to undo.
    void hourglassOverTheWindow() {
        QtPointerService pointer;
        QVERIFY(!QGuiApplication::overrideCursor());
        pointer.showHourglass();
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        pointer.showHourglass(); // a second command's hourglass needs no second restore
        pointer.showDefault();
        QVERIFY(!QGuiApplication::overrideCursor());
        pointer.showDefault();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The optional lets the test end the first lock's life at a chosen point. While it lives, a
    // second lock on the same path is refused even within this process, and a different path is
    // granted; after reset the same path can be locked again.
    void oneInstancePerProgramPath() {
        std::optional<InstanceLock> first(std::in_place, "/opt/a/vantello");
        QVERIFY(first->acquire());
        QVERIFY(first->fileName().startsWith(runtimeDir_.path()));
        // The temporary lock ends with its statement, so it leaves nothing held for the lines
        // below.
        QVERIFY(!InstanceLock("/opt/a/vantello").acquire());
        QVERIFY(InstanceLock("/opt/b/vantello").acquire());
        first.reset();
        QVERIFY(InstanceLock("/opt/a/vantello").acquire());
    }
};

// Message boxes are widgets and need the QApplication that this macro creates.
QTEST_MAIN(TestQtServices)
#include "tst_qt_services.moc"
