// The ledger's shared rules run as one table against every store: each row once on a ledger
// file and once on a PostgreSQL database of a real server the test starts itself, and the
// report of one history read from both. What only one store has (damaged lines, the file's
// lock, a lost server) is tested with that store alone.
#include "ThrowawayPgServer.h"
#include "production/FileLedger.h"
#include "production/LedgerReport.h"
#include "production/PgLedger.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {
const QStringList Stores{QStringLiteral("file"), QStringLiteral("postgresql")};
const QString Host = QStringLiteral("line3");

// A place for one ledger: a file's path or a database's URI as its owner logs in, who begins
// the series; stations log in as a login that owns nothing, with the grants the documentation
// lists.
struct Place {
    QString store;
    QString location;
};

// One row per store for the case: "file: name" and "postgresql: name", the store first.
template <typename... Values> void addRows(const QString& name, const Values&... values) {
    for (const QString& store : Stores)
        ((QTest::newRow(qPrintable(store + QStringLiteral(": ") + name)) << store)
         << ... << values);
}

// The store column alone, for a rule that has no data of its own.
void addStoreRows() {
    QTest::addColumn<QString>("store");
    for (const QString& store : Stores)
        QTest::newRow(qPrintable(store)) << store;
}

QStringList targets(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("lan:10.0.0.%1:9100").arg(21 + i);
    return names;
}

QString messageOf(const std::optional<LedgerError>& error) {
    return error ? error->message : QString();
}

QList<QJsonObject> jsonOf(const QList<LedgerEntry>& entries) {
    QList<QJsonObject> objects;
    for (const LedgerEntry& entry : entries)
        objects << entry.json();
    return objects;
}
} // namespace

class TestLedgerStores : public QObject {
    Q_OBJECT

    ThrowawayPgServer server_;
    QTemporaryDir files_;
    int paths_ = 0;

    // A new place of the store's kind with nothing in it: a file not yet made, or an empty
    // database.
    Place newPlace(const QString& store) {
        if (store == u"file")
            return {store, files_.filePath(QStringLiteral("ledger%1.jsonl").arg(++paths_))};
        return {store, server_.newDatabase()};
    }

    // Begins a series at first in the place, as `ledger init` does, and gives the stations
    // their grants.
    static std::optional<LedgerError> begin(const Place& place, const QString& first) {
        if (place.store == u"file")
            return initLedger(place.location, first, Host);
        std::optional<LedgerError> error = PgLedger(place.location, {}, {}, Host).init(first);
        if (!error && !ThrowawayPgServer::grantStation(place.location))
            error = LedgerError{QStringLiteral("the station's grants failed")};
        return error;
    }

    // A handle on the ledger in the place, as each process or station opens its own.
    static std::unique_ptr<LedgerStore> open(const Place& place, LedgerWait wait = {}) {
        if (place.store == u"file")
            return std::make_unique<FileLedger>(place.location, wait, Host);
        return std::make_unique<PgLedger>(
            ThrowawayPgServer::as(place.location, ThrowawayPgServer::Login::Station), QString(),
            wait, Host);
    }

    // A new place of the store's kind holding a series begun at first; an empty location when
    // it could not be made.
    Place initialised(const QString& store, const QString& first) {
        Place place = newPlace(store);
        if (place.location.isEmpty() || begin(place, first))
            place.location.clear();
        return place;
    }

    // Reserves batches of the sizes given, one after another; false when one was refused.
    static bool reserveBatches(LedgerStore& ledger, const QList<int>& batches) {
        for (const int batch : batches)
            if (ledger.reserve(targets(batch), {}).error)
                return false;
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY(files_.isValid());
        START_PG_SERVER_OR_SKIP(server_);
    }

    void initBeginsASeriesOnce_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("series"); // "" when refused
        QTest::addColumn<QString>("refusal");
        addRows("7 characters", QStringLiteral("26C0001"), QStringLiteral("26C0001"), QString());
        addRows("10 characters", QStringLiteral("L3-26-0001"), QStringLiteral("L3-26-0001"),
                QString());
        addRows("lower case, as the printer holds it", QStringLiteral("26c0001"),
                QStringLiteral("26C0001"), QString());
        addRows("blanks around", QStringLiteral(" 26C0001 "), QStringLiteral("26C0001"), QString());
        addRows(
            "6 characters", QStringLiteral("26C001"), QString(),
            QStringLiteral("first number \"26C001\" is not 7 to 10 printable ASCII characters"));
        addRows("last four not digits", QStringLiteral("26C000A"), QString(),
                QStringLiteral("first number \"26C000A\" does not end in four digits: its "
                               "series could not count on"));
    }

    // A first number is taken as the printer holds it; one the series could not count on is
    // refused in the same words by every store, with nothing begun; a series is begun once.
    void initBeginsASeriesOnce() {
        QFETCH(QString, store);
        QFETCH(QString, first);
        QFETCH(QString, series);
        QFETCH(QString, refusal);
        const Place place = newPlace(store);
        QVERIFY(!place.location.isEmpty());
        const std::optional<LedgerError> made = begin(place, first);
        if (series.isEmpty()) {
            QCOMPARE(messageOf(made), refusal);
            QVERIFY(open(place)->read().error);
            return;
        }
        QCOMPARE(messageOf(made), QString());
        const LedgerContents begun = open(place)->read();
        QCOMPARE(messageOf(begun.error), QString());
        QCOMPARE(begun.series, series);
        QCOMPARE(begun.host, Host);
        QCOMPARE(begun.created.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(begun.created.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(begun.entries.size(), qsizetype(0));
        QCOMPARE(begun.next(), series);

        QVERIFY(begin(place, first));
        const LedgerContents after = open(place)->read();
        QCOMPARE(after.series, series);
        QCOMPARE(after.created, begun.created);
    }

    void reserveHandsOutTheNextNumbers_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QList<int>>("before"); // the batches reserved earlier
        QTest::addColumn<int>("batch");
        QTest::addColumn<QStringList>("numbers"); // empty when refused
        QTest::addColumn<QString>("refusal");
        const QString end = QStringLiteral(
            "series 26C9997 has %1 of the %2 number(s) asked for left: it ends at 26C9999, since "
            "counting on would wrap to 26C0000 and issue numbers again; start a new series (%3)");
        addRows("the first reservation", QStringLiteral("26C0001"), QList<int>{}, 1,
                QStringList{QStringLiteral("26C0001")}, QString());
        addRows("a batch in its targets' order", QStringLiteral("26C0001"), QList<int>{}, 3,
                QStringList{QStringLiteral("26C0001"), QStringLiteral("26C0002"),
                            QStringLiteral("26C0003")},
                QString());
        addRows("after earlier batches", QStringLiteral("26C0001"), QList<int>{2, 1}, 2,
                QStringList{QStringLiteral("26C0004"), QStringLiteral("26C0005")}, QString());
        addRows("counting on past a carry", QStringLiteral("L3-26-0998"), QList<int>{}, 3,
                QStringList{QStringLiteral("L3-26-0998"), QStringLiteral("L3-26-0999"),
                            QStringLiteral("L3-26-1000")},
                QString());
        addRows("the last numbers of the series", QStringLiteral("26C9997"), QList<int>{1}, 2,
                QStringList{QStringLiteral("26C9998"), QStringLiteral("26C9999")}, QString());
        addRows("a batch larger than what is left", QStringLiteral("26C9997"), QList<int>{2}, 2,
                QStringList{}, end.arg(1).arg(2));
        addRows("the series used up", QStringLiteral("26C9997"), QList<int>{3}, 1, QStringList{},
                end.arg(0).arg(1));
    }

    // A batch gets consecutive numbers after the highest handed out, in its targets' order, each
    // with its "reserved" event in the store by the time reserve returns; or, past the series'
    // end, none at all.
    void reserveHandsOutTheNextNumbers() {
        QFETCH(QString, store);
        QFETCH(QString, first);
        QFETCH(QList<int>, before);
        QFETCH(int, batch);
        QFETCH(QStringList, numbers);
        QFETCH(QString, refusal);
        const Place place = initialised(store, first);
        QVERIFY(!place.location.isEmpty());
        const std::unique_ptr<LedgerStore> ledger = open(place);
        QVERIFY(reserveBatches(*ledger, before));
        const QList<LedgerEntry> earlier = open(place)->read().entries;

        const LedgerFirmware firmware{QStringLiteral("fw.hex"), QStringLiteral("1A2B3C4D"),
                                      QStringLiteral("line 12: checksum")};
        const QDateTime start = QDateTime::currentDateTimeUtc();
        const LedgerReservation reservation = ledger->reserve(targets(batch), firmware);
        const QDateTime end = QDateTime::currentDateTimeUtc();
        QCOMPARE(reservation.numbers, numbers);
        // Another handle reads what this one wrote: another process, another station.
        const LedgerContents after = open(place)->read();
        if (!refusal.isEmpty()) {
            // A file holds one series; a database takes the new one beside it.
            const QString newSeries =
                store == u"file" ? QStringLiteral("NEWFILE") : QStringLiteral("URI");
            QVERIFY(reservation.error);
            QVERIFY2(reservation.error->message.endsWith(
                         QStringLiteral(": ") +
                         refusal.arg(QStringLiteral("vantello-cli ledger init %1 --first NUMBER")
                                         .arg(newSeries))),
                     qPrintable(reservation.error->message));
            QVERIFY(reservation.error->seriesEnd);
            QVERIFY(!reservation.error->stopped && !reservation.error->unreachable);
            QCOMPARE(jsonOf(after.entries), jsonOf(earlier));
            return;
        }
        QCOMPARE(messageOf(reservation.error), QString());
        QCOMPARE(after.entries.size(), earlier.size() + batch);
        const QList<LedgerEntry> added = after.entries.mid(earlier.size());
        for (qsizetype i = 0; i < added.size(); ++i) {
            const LedgerEntry& entry = added[i];
            QCOMPARE(entry.number, numbers[i]);
            QCOMPARE(entry.state, LedgerState::Reserved);
            QCOMPARE(entry.host, Host);
            QCOMPARE(entry.target, targets(batch)[i]);
            QCOMPARE(entry.firmware.file, firmware.file);
            QCOMPARE(entry.firmware.crc32, firmware.crc32);
            QCOMPARE(entry.firmware.forced, firmware.forced);
            QVERIFY(entry.time >= start && entry.time <= end);
        }
        QCOMPARE(after.highest, numbers.last());
    }

    void nextFollowsTheHighestNumberWhateverItsState_data() {
        QTest::addColumn<QString>("store");
        // The outcomes of 26C0001 to 26C0003, in the order recorded: S stamped, F failed.
        QTest::addColumn<QString>("outcomes");
        addRows("the highest reserved only", QStringLiteral("SS-"));
        addRows("the highest failed", QStringLiteral("SSF"));
        addRows("the highest stamped, those below failed", QStringLiteral("FFS"));
        addRows("nothing confirmed", QStringLiteral("---"));
    }

    void nextFollowsTheHighestNumberWhateverItsState() {
        QFETCH(QString, store);
        QFETCH(QString, outcomes);
        const Place place = initialised(store, QStringLiteral("26C0001"));
        QVERIFY(!place.location.isEmpty());
        const std::unique_ptr<LedgerStore> ledger = open(place);
        const QStringList reserved = ledger->reserve(targets(3), {}).numbers;
        QCOMPARE(reserved.size(), 3);
        for (qsizetype i = 0; i < reserved.size(); ++i)
            if (outcomes[i] != u'-')
                QCOMPARE(messageOf(ledger->record(reserved[i],
                                                  outcomes[i] == u'S' ? LedgerState::Stamped
                                                                      : LedgerState::Failed,
                                                  targets(3)[i], {})),
                         QString());
        QCOMPARE(open(place)->read().next(), QStringLiteral("26C0004"));
        QCOMPARE(open(place)->reserve(targets(1), {}).numbers,
                 QStringList{QStringLiteral("26C0004")});
    }

    void aStopBeforeReserveTakesNoNumber_data() { addStoreRows(); }

    void aStopBeforeReserveTakesNoNumber() {
        QFETCH(QString, store);
        const Place place = initialised(store, QStringLiteral("26C0001"));
        QVERIFY(!place.location.isEmpty());
        const std::atomic<bool> stop{true};
        const LedgerReservation reservation = open(place, {&stop})->reserve(targets(2), {});
        QVERIFY(reservation.error);
        QVERIFY(reservation.error->stopped);
        QCOMPARE(reservation.numbers, QStringList());
        const LedgerContents after = open(place)->read();
        QCOMPARE(after.entries.size(), qsizetype(0));
        QCOMPARE(after.next(), QStringLiteral("26C0001"));
    }

    void outcomesAreAppendedInOrder_data() { addStoreRows(); }

    // Outcomes follow the reservations in the order recorded, and the history read back answers
    // what the report asks: counts by state, the numbers never confirmed, the events since.
    void outcomesAreAppendedInOrder() {
        QFETCH(QString, store);
        const Place place = initialised(store, QStringLiteral("26C0001"));
        QVERIFY(!place.location.isEmpty());
        const std::unique_ptr<LedgerStore> ledger = open(place);
        const LedgerFirmware firmware{QStringLiteral("fw.hex"), QStringLiteral("1A2B3C4D")};
        const QStringList names = targets(4);
        QCOMPARE(ledger->reserve(names, firmware).numbers.size(), 4);
        // The outcomes' moments lie after the reservation's, to the millisecond the ledger keeps.
        QThread::msleep(5);
        const QDateTime moment = QDateTime::currentDateTimeUtc();
        const QList<std::pair<int, LedgerState>> outcomes{
            {1, LedgerState::Stamped}, {0, LedgerState::Failed}, {2, LedgerState::Stamped}};
        for (const auto& [i, state] : outcomes)
            QCOMPARE(messageOf(ledger->record(QStringLiteral("26C000%1").arg(i + 1), state,
                                              names[i], firmware)),
                     QString());

        const LedgerContents history = open(place)->read();
        QCOMPARE(messageOf(history.error), QString());
        QCOMPARE(history.entries.size(), qsizetype(7));
        const QList<LedgerEntry> recorded = history.entries.mid(4);
        for (qsizetype k = 0; k < outcomes.size(); ++k) {
            const auto& [i, state] = outcomes[k];
            QCOMPARE(recorded[k].number, QStringLiteral("26C000%1").arg(i + 1));
            QCOMPARE(recorded[k].state, state);
            QCOMPARE(recorded[k].target, names[i]);
            QCOMPARE(recorded[k].host, Host);
            QCOMPARE(recorded[k].firmware.file, firmware.file);
            QCOMPARE(recorded[k].firmware.crc32, firmware.crc32);
            QVERIFY(recorded[k].time >= moment);
        }
        QCOMPARE(history.count(LedgerState::Stamped), qsizetype(2));
        QCOMPARE(history.count(LedgerState::Failed), qsizetype(1));
        QCOMPARE(history.count(LedgerState::Reserved), qsizetype(1));
        QCOMPARE(jsonOf(history.unconfirmed()), jsonOf({history.entries[3]}));
        QCOMPARE(jsonOf(history.since(moment)), jsonOf(recorded));
        QCOMPARE(history.next(), QStringLiteral("26C0005"));
    }

    void theReportIsTheSameFromEveryStore_data() {
        QTest::addColumn<QString>("since"); // "" for none
        QTest::newRow("the whole series") << QString();
        QTest::newRow("since a day") << QStringLiteral("2026-12-17T00:00:00.000Z");
        QTest::newRow("since an event's moment") << QStringLiteral("2026-12-16T08:02:30.250Z");
        QTest::newRow("since after the last event") << QStringLiteral("2026-12-18T00:00:00.000Z");
    }

    // One history, kept in a file and imported into a database as `ledger import` does, reads
    // back into the same report, in text and in JSON; only the store's name differs, and the
    // database's is shown without its password.
    void theReportIsTheSameFromEveryStore() {
        QFETCH(QString, since);
        const std::optional<QDateTime> moment =
            since.isEmpty() ? std::nullopt
                            : std::optional(QDateTime::fromString(since, Qt::ISODateWithMs));
        // A batch of two on line3 (one stamped, one failed), a forced load that was stamped, and
        // a stamp alone on line4 the next day that was never confirmed.
        const Place file{QStringLiteral("file"), QFINDTESTDATA("data/ledger-history.jsonl")};
        QVERIFY(!file.location.isEmpty());
        const Place database = newPlace(QStringLiteral("postgresql"));
        QVERIFY(!database.location.isEmpty());
        const LedgerContents fromFile = open(file)->read();
        QCOMPARE(messageOf(fromFile.error), QString());
        QCOMPARE(fromFile.warnings, QStringList());
        QCOMPARE(messageOf(PgLedger(database.location).import(fromFile)), QString());
        QVERIFY(ThrowawayPgServer::grantStation(database.location));
        const std::unique_ptr<LedgerStore> db = open(database);
        const LedgerContents fromDatabase = db->read();
        QCOMPARE(messageOf(fromDatabase.error), QString());

        const QString text = ledgerReportText(fromFile, moment);
        QVERIFY2(text.contains(u"Numbers issued:  4: 2 stamped, 1 failed, 1 reserved and never "
                               u"confirmed\n"),
                 qPrintable(text));
        QCOMPARE(ledgerReportText(fromDatabase, moment), text);

        QJsonObject fileJson = ledgerReportJson(file.location, fromFile, moment);
        QJsonObject databaseJson = ledgerReportJson(db->name(), fromDatabase, moment);
        QCOMPARE(fileJson.take(u"ledger").toString(), file.location);
        const QString shown = databaseJson.take(u"ledger").toString();
        QCOMPARE(shown, maskedUri(ThrowawayPgServer::as(database.location,
                                                        ThrowawayPgServer::Login::Station),
                                  QStringLiteral("vantello")));
        QVERIFY(!shown.contains(ThrowawayPgServer::password()));
        QCOMPARE(databaseJson, fileJson);
        QCOMPARE(fileJson[u"unconfirmed"].toArray().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLedgerStores)
#include "tst_ledger_stores.moc"
