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

class TestQtServices : public QObject {
    Q_OBJECT

    QTemporaryDir runtimeDir_;

private slots:
    void initTestCase() {
        // Lock files of these tests stay out of the user's own runtime folder.
        qputenv("XDG_RUNTIME_DIR", runtimeDir_.path().toLocal8Bit());
    }

    void messageBox_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press"); // a key, or a standard button to click
        QTest::addColumn<int>("boxIcon");
        QTest::addColumn<int>("boxButtons");
        QTest::addColumn<int>("answer");
        const int ok = QMessageBox::Ok, okCancel = QMessageBox::Ok | QMessageBox::Cancel;
        QTest::newRow("warning, OK by Enter")
            << "Failed the data output."
            << "Communication Error!!" << int(MessageIcon::Warning) << int(MessageButtons::Ok)
            << int(Qt::Key_Return) << int(QMessageBox::Warning) << ok << int(MessageAnswer::Ok);
        QTest::newRow("information, Escape answers OK")
            << "Serial number Error!! (6 columns or less)"
            << "S/No. ERROR!!" << int(MessageIcon::Information) << int(MessageButtons::Ok)
            << int(Qt::Key_Escape) << int(QMessageBox::Information) << ok << int(MessageAnswer::Ok);
        QTest::newRow("OK and Cancel, Cancel clicked")
            << "Cannot open the selected file."
            << "Open ERROR!!" << int(MessageIcon::Warning) << int(MessageButtons::OkCancel)
            << int(QMessageBox::Cancel) << int(QMessageBox::Warning) << okCancel
            << int(MessageAnswer::Cancel);
        QTest::newRow("OK and Cancel, OK clicked")
            << "Cannot open the selected file."
            << "Open ERROR!!" << int(MessageIcon::Warning) << int(MessageButtons::OkCancel)
            << int(QMessageBox::Ok) << int(QMessageBox::Warning) << okCancel
            << int(MessageAnswer::Ok);
        QTest::newRow("no icon, two lines, markup shown as it is")
            << "LAN Port ERROR!!  Number= 1\r\n<b>refused</b> & closed"
            << "LAN Port Error!" << int(MessageIcon::None) << int(MessageButtons::Ok)
            << int(Qt::Key_Return) << int(QMessageBox::NoIcon) << ok << int(MessageAnswer::Ok);
    }
    void messageBox() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(int, boxIcon);
        QFETCH(int, boxButtons);
        QFETCH(int, answer);
        QWidget window;
        QtMessageService messages;
        messages.bindTo(&window);
        QMessageBox* seen = nullptr;
        QString seenText, seenTitle;
        int seenIcon = -1, seenButtons = -1;
        whenModalOpens([&](QWidget* modal) {
            seen = qobject_cast<QMessageBox*>(modal);
            if (!seen)
                return;
            seenText = seen->text();
            seenTitle = seen->windowTitle();
            seenIcon = seen->icon();
            seenButtons = int(seen->standardButtons());
            QVERIFY(seen->textFormat() == Qt::PlainText);
            QCOMPARE(seen->parentWidget(), &window);
            if (press == QMessageBox::Ok || press == QMessageBox::Cancel)
                QTest::mouseClick(seen->button(QMessageBox::StandardButton(press)), Qt::LeftButton);
            else
                QTest::keyClick(seen, Qt::Key(press));
        });
        const MessageAnswer got =
            messages.show(text, title, MessageIcon(icon), MessageButtons(buttons));
        QVERIFY(seen);
        QCOMPARE(seenText, text);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenIcon, boxIcon);
        QCOMPARE(seenButtons, boxButtons);
        QCOMPARE(int(got), answer);
    }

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

    void oneInstancePerProgramPath() {
        std::optional<InstanceLock> first(std::in_place, "/opt/a/vantello");
        QVERIFY(first->acquire());
        QVERIFY(first->fileName().startsWith(runtimeDir_.path()));
        QVERIFY(!InstanceLock("/opt/a/vantello").acquire());
        QVERIFY(InstanceLock("/opt/b/vantello").acquire());
        first.reset();
        QVERIFY(InstanceLock("/opt/a/vantello").acquire());
    }
};

QTEST_MAIN(TestQtServices)
#include "tst_qt_services.moc"
