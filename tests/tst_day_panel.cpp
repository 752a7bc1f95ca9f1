// The station's day panel on real ledgers the engine writes, a file and a PostgreSQL database
// that two stations share, and on a frozen one: today's figures as text, the latest events with
// their stations, a reading error shown in the panel, and a window that never waits for a read.
#include "ThrowawayPgServer.h"
#include "desk/DayPanel.h"
#include "production/FileLedger.h"
#include "production/OpenLedger.h"
#include "production/PgLedger.h"

#include <QLabel>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>

namespace {
const LedgerFirmware Firmware{"fw.hex", "1A2B3C4D"};

// The texts a person or a screen reader gets: the figures, the chart's description, the
// latest events a row a line ("26C0002 failed line3"), the reading's line.
struct Shown {
    QStringList figures;
    QString chart;
    QStringList latest;
    QString status;
};

Shown shown(DayPanel& panel) {
    Shown out;
    for (QLabel* label : panel.findChildren<QLabel*>())
        if (label->accessibleName() != u"Ledger reading" &&
            !label->accessibleName().startsWith(u"Today"))
            out.figures << label->accessibleName();
    for (QWidget* w : panel.findChildren<QWidget*>())
        if (w->accessibleName() == u"Printers per hour")
            out.chart = w->accessibleDescription();
    QTreeWidget* latest = panel.findChild<QTreeWidget*>();
    for (int i = 0; i < latest->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = latest->topLevelItem(i);
        out.latest << QStringList{row->text(0), row->text(1), row->text(3)}.join(u' ');
    }
    for (QLabel* label : panel.findChildren<QLabel*>())
        if (label->accessibleName() == u"Ledger reading")
            out.status = label->text();
    return out;
}

bool refreshed(DayPanel& panel) {
    QSignalSpy spy(&panel, &DayPanel::refreshed);
    return spy.wait(10000);
}

// The chart's line for the hour we are in with these outcomes.
QString thisHour(int stamped, int failed) {
    const int h = QTime::currentTime().hour();
    return QStringLiteral("%1:00 to %2:00: %3 stamped, %4 failed")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(h + 1, 2, 10, QLatin1Char('0'))
        .arg(stamped)
        .arg(failed);
}

DayPanel::LedgerOpener opener(const QString& ledger) {
    return [ledger](LedgerWait wait) { return openLedger(ledger, {}, wait); };
}

// A store that cannot answer until it is let go, or stopped: a frozen database server.
class FrozenStore : public LedgerStore {
public:
    FrozenStore(QSemaphore& release, LedgerWait wait) : release_(release), wait_(wait) {}
    QString name() const override { return "frozen"; }
    QString newSeriesCommand() const override { return {}; }
    LedgerReservation reserve(const QStringList&, const LedgerFirmware&) override { return {}; }
    std::optional<LedgerError> record(const QString&, LedgerState, const QString&,
                                      const LedgerFirmware&) override {
        return {};
    }
    LedgerContents read() override {
        LedgerContents contents;
        while (!release_.tryAcquire(1, 10))
            if (wait_.stopRequested()) {
                contents.error = LedgerError{"stopped", true};
                break;
            }
        return contents;
    }

private:
    QSemaphore& release_;
    LedgerWait wait_;
};
} // namespace

class TestDayPanel : public QObject {
    Q_OBJECT

private slots:
    void figuresFromALedgerFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("ledger.jsonl");
        QCOMPARE(initLedger(path, "26C0001"), std::nullopt);
        FileLedger line3(path, {}, "line3");
        const QStringList numbers =
            line3
                .reserve({"lan:10.0.0.21:9100", "lan:10.0.0.22:9100", "lan:10.0.0.23:9100"},
                         Firmware)
                .numbers;
        QCOMPARE(numbers, QStringList({"26C0001", "26C0002", "26C0003"}));
        QCOMPARE(line3.record("26C0001", LedgerState::Stamped, "lan:10.0.0.21:9100", Firmware),
                 std::nullopt);
        QCOMPARE(line3.record("26C0002", LedgerState::Failed, "lan:10.0.0.22:9100", Firmware),
                 std::nullopt);

        DayPanel panel(opener(path));
        QVERIFY(refreshed(panel));
        Shown now = shown(panel);
        QCOMPARE(now.figures,
                 QStringList({"Stamped: 1", "Failed: 1", "Reserved, never confirmed: 1"}));
        QCOMPARE(now.chart, thisHour(1, 1));
        QCOMPARE(now.latest, QStringList({"26C0002 failed line3", "26C0001 stamped line3",
                                          "26C0003 reserved line3", "26C0002 reserved line3",
                                          "26C0001 reserved line3"}));
        QVERIFY2(now.status.startsWith("Read at "), qPrintable(now.status));

        // The board asks after each run; the timer every 30 s.
        QCOMPARE(line3.record("26C0003", LedgerState::Stamped, "lan:10.0.0.23:9100", Firmware),
                 std::nullopt);
        panel.refresh();
        QVERIFY(refreshed(panel));
        now = shown(panel);
        QCOMPARE(now.figures,
                 QStringList({"Stamped: 2", "Failed: 1", "Reserved, never confirmed: 0"}));
        QCOMPARE(now.chart, thisHour(2, 1));
        QCOMPARE(now.latest.first(), "26C0003 stamped line3");
        const QTimer* timer = panel.findChild<QTimer*>();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 30'000);

        // A line a person spoiled stops the ledger, and the panel says so beside the figures.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append) && file.write("{\"number\":\"26C0004\", oops\n") > 0);
        file.close();
        panel.refresh();
        QVERIFY(refreshed(panel));
        QVERIFY2(shown(panel).status.contains("Damaged parts of the ledger: 1. It hands out no "
                                              "number until a person mends them"),
                 qPrintable(shown(panel).status));
        QCOMPARE(shown(panel).figures, now.figures);

        // A ledger that cannot be read says why in the panel; the figures stay.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        panel.refresh();
        QVERIFY(refreshed(panel));
        QVERIFY2(shown(panel).status.startsWith("The ledger could not be read: ") &&
                     shown(panel).status.contains(path),
                 qPrintable(shown(panel).status));
        QCOMPARE(shown(panel).figures, now.figures);
    }

    void aFrozenLedgerNeverHoldsTheWindow() {
        QSemaphore release;
        std::atomic<int> opened = 0;
        auto panel = std::make_unique<DayPanel>([&release, &opened](LedgerWait wait) {
            ++opened;
            return std::make_unique<FrozenStore>(release, wait);
        });
        // The window runs on while the reading waits; a request meanwhile reads once more after.
        QTest::qWait(50);
        QCOMPARE(shown(*panel).status, "Reading the ledger...");
        panel->refresh();
        panel->refresh();
        release.release();
        QVERIFY(refreshed(*panel));
        QTRY_COMPARE(opened.load(), 2);
        QTest::qWait(50);
        QCOMPARE(opened.load(), 2);
        // Closed while that reading is frozen: it is stopped, not waited out.
        panel.reset();
    }

    void aSharedDatabaseShowsEveryStation() {
        ThrowawayPgServer server;
        START_PG_SERVER_OR_SKIP(server);
        const QString db = server.newDatabase();
        QCOMPARE(PgLedger(db).init("26C0001"), std::nullopt);
        for (const QString station : {"line3", "line4"}) {
            PgLedger ledger(db, {}, {}, station);
            const QString number =
                ledger.reserve({"lan:10.0.0.21:9100"}, Firmware).numbers.value(0);
            QCOMPARE(ledger.record(number, LedgerState::Stamped, "lan:10.0.0.21:9100", Firmware),
                     std::nullopt);
        }

        DayPanel panel(opener(db));
        QVERIFY(refreshed(panel));
        const Shown now = shown(panel);
        QCOMPARE(now.figures,
                 QStringList({"Stamped: 2", "Failed: 0", "Reserved, never confirmed: 0"}));
        QCOMPARE(now.latest, QStringList({"26C0002 stamped line4", "26C0002 reserved line4",
                                          "26C0001 stamped line3", "26C0001 reserved line3"}));
    }
};

QTEST_MAIN(TestDayPanel)
#include "tst_day_panel.moc"
