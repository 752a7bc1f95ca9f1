// The production desk's board as a keyboard or screen-reader user meets it, read through Qt's
// accessibility interfaces as the Linux bridge reads them: every tile a group named after its
// printer, every control named and reachable by Tab, the verdict announced when it changes,
// keys 1..9 and Enter starting tiles; and closing while a tile runs, which asks first, names
// the running tile and, when confirmed, stops the run and records its outcome before closing.
#include "DeskRig.h"
#include "ModalWatch.h"
#include "desk/Board.h"
#include "desk/JobDialog.h"
#include "desk/Tile.h"
#include "platform/StopSignals.h"
#include "station/JobFile.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <functional>

namespace {
// The accessible events of the application, as the bridge would hear them.
QList<std::pair<QObject*, QAccessible::Event>> heard;

void hear(QAccessibleEvent* event) {
    heard.append({event->object(), event->type()});
}

// Every accessible object below iface, depth first.
void walk(QAccessibleInterface* iface, const std::function<void(QAccessibleInterface*)>& visit) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        visit(child);
        walk(child, visit);
    }
}

// A board of two printers whose first tile's run is under way: its printer holds the fifth send
// until the test lets it go.
struct HeldRun {
    HeldRun() {
        rig.fakes[0].script = [this](FakeTransport& t) {
            t.onSend = [this](int sends) {
                if (sends == 5) {
                    held.release();
                    gate.acquire();
                }
            };
        };
        board.show();
        board.tiles()[0]->runner().startRun();
        // The run's thread needs nothing of this one to get there.
        held.tryAcquire(1, 30000);
    }
    // Lets the printer go on; the run, told to stop, ends and the board closes.
    void verifyStoppedAndRecorded() {
        gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(!board.isVisible(), 30000);
        QCOMPARE(rig.ledgerStates(), QStringList{"26C0001 failed"});
        QCOMPARE(rig.log().value(0)["result"].toString(), QString("interrupted"));
    }

    DeskRig rig{2};
    QSemaphore held;
    QSemaphore gate;
    Board board{rig.setup};
};

QStringList logTargets(const DeskRig& rig) {
    QStringList targets;
    for (const QJsonObject& record : rig.log())
        targets << record["target"].toString();
    return targets;
}
} // namespace

class TestStationBoard : public QObject {
    Q_OBJECT

private slots:
    void everyTileIsANamedGroupAndEveryControlIsNamedAndReachable() {
        DeskRig rig(3);
        Board board(rig.setup);
        board.show();
        QStringList groups;
        QStringList unnamed;
        walk(QAccessible::queryAccessibleInterface(&board), [&](QAccessibleInterface* iface) {
            if (iface->role() == QAccessible::Grouping)
                groups << iface->text(QAccessible::Name);
            if (iface->role() == QAccessible::Button && iface->text(QAccessible::Name).isEmpty())
                unnamed << iface->object()->objectName();
        });
        QCOMPARE(groups, (QStringList{"Printer 1: LAN 10.0.0.21", "Printer 2: LAN 10.0.0.22",
                                      "Printer 3: LAN 10.0.0.23"}));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));

        // Tab goes round every button: "Start all" and each tile's Start.
        QStringList reached;
        QWidget* first = board.findChild<QPushButton*>();
        first->setFocus();
        QApplication::setActiveWindow(&board);
        for (int i = 0; i < 12; ++i) {
            if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget()))
                reached << button->accessibleName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (const QString& name :
             QStringList{"Start all", "Start Printer 1: LAN 10.0.0.21",
                         "Start Printer 2: LAN 10.0.0.22", "Start Printer 3: LAN 10.0.0.23"})
            QVERIFY2(reached.contains(name), qPrintable(reached.join(", ")));
    }

    void keysStartTheirTileAndTheVerdictIsAnnounced() {
        DeskRig rig(3);
        Board board(rig.setup);
        board.show();
        QApplication::setActiveWindow(&board);
        // The AT-SPI bridge turns on once the accessibility bus answers (run_on_xvfb.sh).
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000) &&
            qEnvironmentVariableIsEmpty("CI"))
            QSKIP("no accessibility bus: Qt's AT-SPI bridge is off and announces nothing");
        QVERIFY(QAccessible::isActive());
        heard.clear();
        QAccessible::installUpdateHandler(hear);

        QTest::keyClick(&board, Qt::Key_2);
        QTRY_COMPARE_WITH_TIMEOUT(board.counts().loaded, 1, 30000);
        QCOMPARE(logTargets(rig), QStringList{"lan:10.0.0.22:9100"});
        QLabel* verdict = nullptr;
        for (QLabel* label : board.tiles()[1]->findChildren<QLabel*>())
            if (label->accessibleName().startsWith("Verdict"))
                verdict = label;
        QVERIFY(verdict);
        QCOMPARE(verdict->accessibleName(), QString("Verdict: O K 26C0001"));
        QVERIFY(heard.contains(
            std::pair<QObject*, QAccessible::Event>(verdict, QAccessible::NameChanged)));

        // Enter starts the tile that holds the focus.
        QPushButton* third = board.tiles()[2]->findChild<QPushButton*>();
        third->setFocus();
        QTest::keyClick(third, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(board.counts().loaded, 2, 30000);
        QCOMPARE(logTargets(rig), (QStringList{"lan:10.0.0.22:9100", "lan:10.0.0.23:9100"}));
        QAccessible::installUpdateHandler(nullptr);
    }

    void closingWhileATileRunsAsksThenStopsAndRecords() {
        HeldRun held;
        QString question;
        whenModalOpens([&](QWidget* modal) {
            question = qobject_cast<QMessageBox*>(modal)->text();
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
        });
        held.board.close();
        QVERIFY2(question.contains("Printer 1: LAN 10.0.0.21") && !question.contains("Printer 2"),
                 qPrintable(question));
        QVERIFY(held.board.isVisible());

        whenModalOpens([](QWidget* modal) {
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
        });
        held.board.close();
        QVERIFY(held.board.isVisible()); // until the run has ended
        held.verifyStoppedAndRecorded();
    }

    // "Edit job..." opens the board's job in the job dialog; saved, the station goes on with
    // the job file written. While a tile runs the job cannot be edited.
    void editJobSavesTheJobFileAndHandsItOn() {
        DeskRig rig(2);
        const QString path = rig.dir.filePath("line3.vjob");
        Board board(rig.setup);
        board.setJobFile(path);
        QAction* edit = nullptr;
        for (QAction* action : board.menuBar()->findChildren<QAction*>())
            if (action->text() == "&Edit job...")
                edit = action;
        QVERIFY(edit);
        QSignalSpy saved(&board, &Board::jobSaved);
        StationJob shown;
        whenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<JobDialog*>(modal);
            shown = dialog->job();
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->accessibleName() == "Save")
                    button->click();
        });
        edit->trigger();
        QCOMPARE(shown, rig.setup.job);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toString(), path);
        const JobRead read = readJobFile(path);
        QVERIFY2(read.job, qPrintable(read.error));
        QCOMPARE(*read.job, rig.setup.job);

        HeldRun held;
        for (QAction* action : held.board.menuBar()->findChildren<QAction*>())
            if (action->text() == "&Edit job...")
                QVERIFY(!action->isEnabled());
        held.board.stopAndClose();
        held.verifyStoppedAndRecorded();
    }

    // As vantello-station wires them: a stop signal stops the runs, and the window closes once
    // their outcomes are recorded, without a question.
    void aStopSignalStopsTheRunsAndCloses_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void aStopSignalStopsTheRunsAndCloses() {
        QFETCH(int, signalNumber);
        HeldRun held;
        StopSignals stop;
        connect(&stop, &StopSignals::stopRequested, &held.board, &Board::stopAndClose);
        QVERIFY(held.board.tiles()[0]->runner().running());
        QSignalSpy heard(&stop, &StopSignals::stopRequested);
        ::raise(signalNumber);
        QVERIFY(heard.wait());
        held.verifyStoppedAndRecorded();
    }
};

QTEST_MAIN(TestStationBoard)
#include "tst_station_board.moc"
