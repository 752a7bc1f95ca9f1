// Firmware file selection on real files: File > Open and the career entries, the size limits,
// the refusal message and what a refusal clears, a deleted career file, and Qt's file dialog.
#include "FakeFileDialog.h"
#include "FakeFirmwareView.h"
#include "FakeMessages.h"
#include "settings/FirmwareSelection.h"
#include "widgets/QtFileDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Records what the window showed at the moment each message box appeared.
struct WatchingMessages : FakeMessages {
    explicit WatchingMessages(const FakeFirmwareView& v) : view(v) {}
    MessageAnswer show(MessageId id, const QStringList& arguments) override {
        // Recorded before the base class answers, so the entry holds the window as it was before
        // the caller could react to the answer.
        onScreen << view.fileName + "|" + view.fileSize + (view.fileSizeVisible ? "" : " hidden");
        return FakeMessages::show(id, arguments);
    }
    const FakeFirmwareView& view;
    QStringList onScreen;
};

struct Rig {
    // Members are built in the order they are declared: selection comes last because it is handed
    // the other four.
    Rig() : messages(view), selection(state, view, messages, dialog) {}
    RunState state;
    FakeFirmwareView view;
    WatchingMessages messages;
    FakeFileDialog dialog;
    FirmwareSelection selection;

    // Queues the user's choice first, since the click asks the dialog before it returns. A click
    // with nothing queued stands for a cancelled dialog, which the tests below use directly.
    void open(const QString& path) {
        dialog.answers.push_back({path, QFileInfo(path).fileName()});
        selection.MnuFileOpen_Click();
    }
    QStringList career() const {
        QStringList out;
        for (int i = 0; i < state.CareerCount; ++i)
            out << state.CareerFile[i];
        return out;
    }
};

// Holds for a rig that has shown exactly one message so far. A failed QCOMPARE here returns from
// this helper only; the calling test runs on.
void checkRefused(const Rig& rig) {
    QCOMPARE(rig.messages.shown.size(), 1);
    const ShownMessage& m = rig.messages.shown[0];
    QCOMPARE(m.text, QString("Cannot open the selected file."));
    QCOMPARE(m.title, QString("Open ERROR!!"));
    QCOMPARE(m.icon, MessageIcon::Warning);
    QCOMPARE(m.buttons, MessageButtons::OkCancel);
    QCOMPARE(rig.view.fileName, QString("-----"));
    QVERIFY(!rig.view.fileSizeVisible);
    QCOMPARE(rig.state.FirmwarePath, QString(""));
    QCOMPARE(rig.state.BlockSize, 0);
    QVERIFY(!rig.view.startEnabled);
    QVERIFY(!rig.view.serialNoEnabled);
}

} // namespace

// Tests that use a Rig build a fresh one, so no selection or career carries over, while the files
// made by file() share one temporary folder.
class TestFirmwareSelection : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Sets the length without writing content, so a test can pick a size to the byte. Truncate
    // lets a name be used again with another size, as the rows of sizeLimits() do.
    QString file(const QString& name, qint64 size) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.resize(size);
        return path;
    }

private slots:
    void sizeLimits_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("cancelMessage");
        // The caption counts whole thousands, cut and not rounded: 999 gives 0 and 38,999 gives
        // 38, with a blank in front.
        QTest::newRow("999") << qint64(999) << false << 0 << " 0Kbytes" << false;
        QTest::newRow("38,999") << qint64(38999) << false << 0 << " 38Kbytes" << false;
        QTest::newRow("38,999 message cancelled")
            << qint64(38999) << false << 0 << " 38Kbytes" << true;
        // The accepted rows fit a block size of size / 100, cut to a whole number, plus 110:
        // 39,000 gives 390 + 110 = 500 and 123,456 gives 1234 + 110 = 1344.
        QTest::newRow("39,000") << qint64(39000) << true << 500 << " 39Kbytes" << false;
        QTest::newRow("123,456") << qint64(123456) << true << 1344 << " 123Kbytes" << false;
        QTest::newRow("1,289,099") << qint64(1289099) << true << 13000 << " 1289Kbytes" << false;
        // One byte more than the row above, and the same arithmetic would give 12891 + 110 =
        // 13001, past the largest accepted block of 13000.
        QTest::newRow("1,289,100") << qint64(1289100) << false << 0 << " 1289Kbytes" << false;
    }
    void sizeLimits() {
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        QFETCH(int, block);
        QFETCH(QString, caption);
        QFETCH(bool, cancelMessage);
        Rig rig;
        // Queued before the click because the message appears during it. Cancel has to leave the
        // same state as the row without it.
        if (cancelMessage)
            rig.messages.answers.push_back(MessageAnswer::Cancel);
        const QString path = file("FW.hex", size);
        rig.open(path);

        // Refused or not, the file is now the most recent career entry.
        QCOMPARE(rig.career(), QStringList{path});
        QCOMPARE(rig.view.shownCaptions(), QStringList{"&1) FW.hex"});
        // Checked for refused files too: a refusal hides the size but leaves its text in place.
        QCOMPARE(rig.view.fileSize, caption);
        if (accepted) {
            QVERIFY(rig.messages.shown.isEmpty());
            QCOMPARE(rig.state.FirmwarePath, path);
            QCOMPARE(rig.state.BlockSize, block);
            QCOMPARE(rig.view.fileName, QString("FW.hex"));
            QVERIFY(rig.view.fileSizeVisible);
            QVERIFY(rig.view.startEnabled);
            QVERIFY(rig.view.serialNoEnabled);
        } else {
            checkRefused(rig);
            // The message appears while the new name and size are still on display.
            QCOMPARE(rig.messages.onScreen, QStringList{"FW.hex|" + caption});
        }
    }

    void openAsksTheDialog() {
        Rig rig;
        rig.dialog.initialFolder = "/start/up/folder";
        rig.view.loadTimeVisible = true;
        rig.open(file("a.hex", 40000));
        rig.selection.MnuFileOpen_Click(); // cancelled
        QCOMPARE(rig.dialog.showings.size(), 2);
        QCOMPARE(rig.dialog.showings[0].title, QString("Select the Firmware File"));
        QCOMPARE(rig.dialog.showings[0].filter, QString("Firmware File (*.hex)|*.hex"));
        // The folder of start-up is used once; later dialogs open where the platform says.
        QCOMPARE(rig.dialog.showings[0].initialFolder, QString("/start/up/folder"));
        QCOMPARE(rig.dialog.showings[1].initialFolder, QString(""));
        QVERIFY(!rig.view.loadTimeVisible);
    }

    void cancelKeepsTheSelection() {
        Rig rig;
        const QString path = file("keep.hex", 50000);
        rig.open(path);
        // Set after the first file is open, so it is the cancelled click that has to hide the load
        // time, while the selection stays as it was.
        rig.view.loadTimeVisible = true;
        rig.selection.MnuFileOpen_Click();
        QVERIFY(!rig.view.loadTimeVisible);
        QCOMPARE(rig.state.FirmwarePath, path);
        QCOMPARE(rig.state.BlockSize, 610);
        QCOMPARE(rig.view.fileName, QString("keep.hex"));
        QCOMPARE(rig.view.fileSize, QString(" 50Kbytes"));
        QVERIFY(rig.view.fileSizeVisible && rig.view.startEnabled && rig.view.serialNoEnabled);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void careerEntryMovesToTheFront() {
        Rig rig;
        const QString a = file("a.hex", 40000), b = file("b.hex", 40000), c = file("c.hex", 90000);
        rig.state.CareerFile = {a, b, c, "", ""};
        rig.state.CareerCount = 3;
        rig.view.loadTimeVisible = true;
        // The index counts from 0 while the menu text counts from 1: entry 2 is c.hex, which then
        // moves to &1) and pushes a and b down one.
        rig.selection.MnuFileCar_Click(2);
        QVERIFY(!rig.view.loadTimeVisible);
        QCOMPARE(rig.career(), QStringList({c, a, b}));
        QCOMPARE(rig.view.shownCaptions(), QStringList({"&1) c.hex", "&2) a.hex", "&3) b.hex"}));
        QCOMPARE(rig.state.FirmwarePath, c);
        // 90,000 / 100 + 110; a or b, at 40,000 bytes, would give 510, so this shows that the size
        // of c was used.
        QCOMPARE(rig.state.BlockSize, 1010);
        QCOMPARE(rig.view.fileName, QString("c.hex"));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void deletedCareerFileStaysInPlace() {
        Rig rig;
        const QString a = file("a.hex", 40000), b = file("b.hex", 40000), c = file("c.hex", 40000);
        rig.state.CareerFile = {a, b, c, "", ""};
        rig.state.CareerCount = 3;
        rig.selection.MnuFileCar_Click(0); // a file is selected and the menu built
        // Deleted after the first click, which must have shown no message, since checkRefused()
        // below wants exactly one.
        QFile::remove(c);

        rig.selection.MnuFileCar_Click(2);
        checkRefused(rig);
        QCOMPARE(rig.messages.onScreen, QStringList{"c.hex| 40Kbytes"});
        QCOMPARE(rig.career(), QStringList({a, b, c}));
        QCOMPARE(rig.view.shownCaptions(), QStringList({"&1) a.hex", "&2) b.hex", "&3) c.hex"}));
    }

    void onlyRegularFilesCanBeOpened_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("missing") << "missing";
    }
    void onlyRegularFilesCanBeOpened() {
        QFETCH(QString, kind);
        const QString path = dir_.filePath(kind + ".hex");
        // A missing file needs no step. Opening a named pipe for reading waits for a writer, so a
        // selection that did so would hang here.
        if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        Rig rig;
        rig.open(path);
        checkRefused(rig);
        // Unlike a file of the wrong size, which does join the career list, these leave it empty.
        // QCOMPARE wants one type on both sides, hence the cast.
        QCOMPARE(rig.state.CareerCount, uint8_t(0));
    }

    void qtFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("qt");
        QTest::newRow("firmware") << "Firmware File (*.hex)|*.hex"
                                  << QStringList{"Firmware File (*.hex)"};
        // Semicolons between patterns become blanks, and the patterns go in brackets behind the
        // label. The label in the row above already names its pattern and stays as it is.
        QTest::newRow("patterns added") << "Text|*.txt;*.log" << QStringList{"Text (*.txt *.log)"};
        QTest::newRow("two pairs") << "Firmware File (*.hex)|*.hex|All|*"
                                   << QStringList{"Firmware File (*.hex)", "All (*)"};
    }
    void qtFilters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, qt);
        QCOMPARE(qtNameFilters(filter), qt);
    }

    // Qt's dialog for real: title, filter, initial folder, .hex in any case, the chosen path.
    void realFileDialog() {
        QTemporaryDir dir;
        for (const char* name : {"a.hex", "B.HEX", "c.txt"}) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
        }
        QWidget owner;
        QtFileDialog dialog(&owner);
        dialog.setInitialFolder(dir.path());

        QString title, folder;
        QStringList filters, listed;
        // Call it before showOpen(), which blocks: the timer fires inside the dialog's own event
        // loop. choose is copied because this call has returned by then; the other captures are
        // locals of the test.
        auto answer = [&](bool choose) {
            QTimer::singleShot(0, [&, choose] {
                QFileDialog* fd = nullptr;
                if (!QTest::qWaitFor([&] {
                        fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                        return fd != nullptr;
                    }))
                    return; // the showOpen() below then never returns and the test times out
                title = fd->windowTitle();
                folder = fd->directory().absolutePath();
                filters = fd->nameFilters();
                listed.clear();
                if (auto* view = fd->findChild<QListView*>("listView")) {
                    // The folder is listed in the background.
                    const bool complete = QTest::qWaitFor(
                        [&] { return view->model()->rowCount(view->rootIndex()) >= 2; });
                    // After a timeout complete is false and nothing is listed, so the comparison
                    // after showOpen() fails.
                    for (int i = 0; complete && i < view->model()->rowCount(view->rootIndex()); ++i)
                        listed << view->model()->index(i, 0, view->rootIndex()).data().toString();
                    // The order must not depend on case: a plain sort puts B.HEX before a.hex.
                    listed.sort(Qt::CaseInsensitive);
                }
                // Typed as the user would, then Enter (or Esc).
                auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
                if (choose && name) {
                    QTest::keyClicks(name, "B.HEX");
                    QTest::keyClick(name, Qt::Key_Return);
                }
                // Esc is the cancel case and also the way out when Enter did not close the dialog;
                // without it showOpen() would keep waiting.
                if (fd->isVisible())
                    QTest::keyClick(fd, Qt::Key_Escape);
            });
        };

        answer(true);
        const ChosenFile chosen =
            dialog.showOpen("Select the Firmware File", "Firmware File (*.hex)|*.hex");
        QCOMPARE(title, QString("Select the Firmware File"));
        QCOMPARE(filters, QStringList{"Firmware File (*.hex)"});
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
        QCOMPARE(listed, QStringList({"a.hex", "B.HEX"}));
        QCOMPARE(chosen.path, dir.filePath("B.HEX"));
        QCOMPARE(chosen.title, QString("B.HEX"));

        answer(false);
        const ChosenFile cancelled =
            dialog.showOpen("Select the Firmware File", "Firmware File (*.hex)|*.hex");
        QVERIFY(cancelled.path.isEmpty());
        QVERIFY(cancelled.title.isEmpty());
    }
};

// The dialogs and widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestFirmwareSelection)
#include "tst_firmware_selection.moc"
