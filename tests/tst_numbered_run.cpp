// A production run over a scripted store: the numbers reserved are the ones the printers get,
// each outcome is recorded against its number, a refused reservation runs no printer, and an
// outcome the store does not take is reported while the rest are still recorded.
#include "production/NumberedRun.h"

#include <QTest>

namespace {
// A store that hands out the numbers it is given and records what it is asked to; it can be
// told to refuse the reservation or the outcome of one number.
class ScriptedStore : public LedgerStore {
public:
    QStringList numbers;
    QStringList warnings;
    std::optional<LedgerError> refusal;
    QString failingNumber; // record() refuses this number's outcome
    QStringList recorded;  // "26C0001 stamped lan:a", ...

    QString name() const override { return QStringLiteral("scripted"); }
    QString newSeriesCommand() const override { return {}; }
    LedgerReservation reserve(const QStringList& targets, const LedgerFirmware&) override {
        if (refusal)
            return {{}, warnings, refusal};
        return {numbers.first(targets.size()), warnings, std::nullopt};
    }
    std::optional<LedgerError> record(const QString& number, LedgerState outcome,
                                      const QString& target, const LedgerFirmware&) override {
        if (number == failingNumber)
            return LedgerError{QStringLiteral("cannot record ") + number};
        recorded << QStringList{number, ledgerStateWord(outcome), target}.join(u' ');
        return std::nullopt;
    }
    LedgerContents read() override { return {}; }
};
} // namespace

class TestNumberedRun : public QObject {
    Q_OBJECT

private slots:
    void recordsWhatThePrintersDid_data() {
        QTest::addColumn<QList<bool>>("stamped");
        QTest::addColumn<QString>("failingNumber");
        QTest::addColumn<QStringList>("recorded");
        QTest::addColumn<QString>("unrecorded");
        QTest::newRow("both stamped")
            << QList<bool>{true, true} << QString()
            << QStringList{"26C0001 stamped lan:a", "26C0002 stamped lan:b"} << QString();
        QTest::newRow("the second failed")
            << QList<bool>{true, false} << QString()
            << QStringList{"26C0001 stamped lan:a", "26C0002 failed lan:b"} << QString();
        QTest::newRow("the first outcome not taken, the second still recorded")
            << QList<bool>{false, true} << QString("26C0001")
            << QStringList{"26C0002 stamped lan:b"} << QString("cannot record 26C0001");
    }

    void recordsWhatThePrintersDid() {
        QFETCH(QList<bool>, stamped);
        QFETCH(QString, failingNumber);
        QFETCH(QStringList, recorded);
        QFETCH(QString, unrecorded);
        ScriptedStore store;
        store.numbers = {"26C0001", "26C0002"};
        store.warnings = {"a torn last line"};
        store.failingNumber = failingNumber;
        QStringList told;
        QStringList given;
        const NumberedRunOutcome outcome =
            runNumbered(store, {"lan:a", "lan:b"}, {"fw.hex", "0A1B2C3D"},
                        {[&](const QString& warning) { told << warning; },
                         [&](const QStringList& numbers) {
                             given = numbers;
                             // Each outcome names its number; the order does not matter.
                             QList<NumberOutcome> outcomes;
                             for (qsizetype i = numbers.size() - 1; i >= 0; --i)
                                 outcomes.append({numbers[i], stamped.value(i)});
                             return outcomes;
                         }});
        QCOMPARE(told, QStringList{"a torn last line"});
        QCOMPARE(given, (QStringList{"26C0001", "26C0002"}));
        QCOMPARE(store.recorded, recorded);
        QVERIFY(!outcome.refused);
        QCOMPARE(outcome.unrecorded ? outcome.unrecorded->message : QString(), unrecorded);
    }

    void aRefusedReservationRunsNoPrinter() {
        ScriptedStore store;
        store.warnings = {"line 3 cannot be read"};
        store.refusal = LedgerError{"series 26C0001 is used up"};
        QStringList told;
        bool ran = false;
        const NumberedRunOutcome outcome =
            runNumbered(store, {"lan:a"}, {},
                        {[&](const QString& warning) { told << warning; },
                         [&](const QStringList&) {
                             ran = true;
                             return QList<NumberOutcome>{{"26C0001", true}};
                         }});
        QVERIFY(!ran);
        QCOMPARE(told, QStringList{"line 3 cannot be read"});
        QVERIFY(outcome.refused);
        QCOMPARE(outcome.refused->message, QString("series 26C0001 is used up"));
        QVERIFY(store.recorded.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNumberedRun)
#include "tst_numbered_run.moc"
