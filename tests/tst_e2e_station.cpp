// The production desk's window end to end, on a virtual X server: a job of four simulated LAN
// printers over real loopback connections, one of which drops the connection mid-load, a real
// ledger file and log, the printers' pauses run on a time-lapse clock. "Start all" gives three
// O K tiles and one FAILED tile that was never stamped, with the run's four consecutive
// numbers; the ledger, the printers and the log agree with the tiles. And the refusals a tile
// meets on a real line: a printer link held by another loader, a ledger out of reach, a USB
// printer that is not there.
#include "DeskRig.h"
#include "TimeLapsePump.h"
#include "desk/Board.h"
#include "desk/Tile.h"
#include "platform/LinkLock.h"
#include "sim/PrinterModel.h"
#include "sim/TcpFace.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <array>

namespace {
std::unique_ptr<TargetPlatform> timeLapsePlatform(int) {
    auto clock = std::make_unique<FakeClock>();
    auto pump = std::make_unique<TimeLapsePump>(*clock);
    return std::make_unique<LinkPlatform>(std::move(clock), std::move(pump));
}

// The tile's verdict as it stands on screen: "O K\n26C0001" or "FAILED".
QString verdictOf(Tile* tile) {
    for (QLabel* label : tile->findChildren<QLabel*>())
        if (label->accessibleName().startsWith("Verdict:"))
            return label->text();
    return {};
}

QPushButton* buttonNamed(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}
} // namespace

class TestE2EStation : public QObject {
    Q_OBJECT

private slots:
    void startAllLoadsFourPrintersOneDropping() {
        DeskRig rig(0);
        StationSetup& setup = rig.setup;
        std::array<PrinterModel, 4> models;
        Misbehaviour drop;
        drop.dropAfterLines = 100;
        models[2].setMisbehaviour(drop);
        std::vector<std::unique_ptr<TcpFace>> faces;
        for (PrinterModel& model : models) {
            faces.push_back(std::make_unique<TcpFace>(model));
            QVERIFY(faces.back()->start(QHostAddress::LocalHost, 0));
            setup.job.links << StationLink{
                StationLinkKind::Lan, QString("127.0.0.1:%1").arg(faces.back()->port()), {}, false};
        }
        setup.platforms = timeLapsePlatform;
        setup.checkDevice = deviceProblem;

        Board board(setup);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QPushButton* startAll = buttonNamed(&board, "Start all");
        QVERIFY(startAll);
        QTest::mouseClick(startAll, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(board.counts().loaded + board.counts().failed, 4, 60000);

        const QList<Tile*> tiles = board.tiles();
        QStringList numbers;
        const QStringList ledgerStates = rig.ledgerStates();
        for (int i = 0; i < 4; ++i) {
            const QString verdict = verdictOf(tiles[i]);
            const PrinterReport report = models[i].report();
            if (i == 2) {
                QCOMPARE(verdict, QString("FAILED"));
                QVERIFY(report.serialNumbers.isEmpty());
                QVERIFY(report.recordsAccepted < 514);
                continue;
            }
            QVERIFY2(verdict.startsWith("O K\n"), qPrintable(verdict));
            const QString number = verdict.mid(4);
            numbers << number;
            QVERIFY(ledgerStates.contains(number + " stamped"));
            QCOMPARE(report.serialNumbers, QStringList{number});
            QCOMPARE(report.image.value(0).bytes, sample().image);
        }
        // The dropped printer's number is the run's fourth, recorded failed.
        const QStringList run{"26C0001", "26C0002", "26C0003", "26C0004"};
        QCOMPARE(ledgerStates.size(), 4);
        for (const QString& state : ledgerStates)
            QVERIFY(run.contains(state.section(' ', 0, 0)));
        QCOMPARE(ledgerStates.filter(" failed").size(), 1);
        numbers.sort();
        QCOMPARE(numbers.removeDuplicates(), 0);
        for (const QString& number : numbers)
            QVERIFY(run.contains(number));
        QCOMPARE(board.counts().loaded, 3);
        QCOMPARE(board.counts().numbers, 4);

        QCOMPARE(rig.log().size(), 4);
        // The day panel has read the ledger again after the runs.
        const auto shows = [&board](const QString& text) {
            for (const QLabel* label : board.findChildren<QLabel*>())
                if (label->text() == text)
                    return true;
            return false;
        };
        QTRY_VERIFY(shows("Stamped: 3") && shows("Failed: 1"));
    }

    void refusalsOnATile_data() {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("ledger");
        QTest::newRow("link held by another loader")
            << "held"
            << "in use by another loader" << QStringList{"26C0001 failed"};
        QTest::newRow("ledger out of reach") << "ledger"
                                             << "gone/line3.jsonl" << QStringList{};
        QTest::newRow("USB printer not there") << "usb"
                                               << "usb:RP80-NONE" << QStringList{};
    }
    void refusalsOnATile() {
        QFETCH(QString, refusal);
        QFETCH(QString, message);
        QFETCH(QStringList, ledger);
        DeskRig rig(0);
        PrinterModel model;
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        const QString address = QString("127.0.0.1:%1").arg(face.port());
        rig.setup.job.links << (refusal == "usb"
                                    ? StationLink{StationLinkKind::Usb, "RP80-NONE", {}, false}
                                    : StationLink{StationLinkKind::Lan, address, {}, false});
        rig.setup.platforms = timeLapsePlatform;
        rig.setup.checkDevice = deviceProblem;
        const QString goodLedger = rig.setup.ledger;
        if (refusal == "ledger")
            rig.setup.ledger = rig.dir.filePath("gone/line3.jsonl");
        LinkLock other;
        if (refusal == "held")
            QCOMPARE(other.acquire(address), LinkLock::Held);

        Board board(rig.setup);
        board.show();
        QTest::keyClick(&board, Qt::Key_1);
        QTRY_COMPARE_WITH_TIMEOUT(board.counts().failed, 1, 30000);
        QCOMPARE(verdictOf(board.tiles()[0]), QString("FAILED"));
        const QString shown = board.tiles()[0]->runner().view().state;
        QVERIFY2(shown.contains(message), qPrintable(shown));
        QCOMPARE(model.report().bytesReceived, 0);
        rig.setup.ledger = goodLedger;
        QCOMPARE(rig.ledgerStates(), ledger);
    }
};

QTEST_MAIN(TestE2EStation)
#include "tst_e2e_station.moc"
