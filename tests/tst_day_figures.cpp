// A ledger's figures for a day, from ledger files as the engine writes them and as a person
// leaves them after editing by hand, read by the file store itself: counts, hours, latest.
#include "FileBytes.h"
#include "production/DayFigures.h"
#include "production/FileLedger.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// A raw string would keep \n as two characters, so the line end is a separate ordinary literal. It
// has to be there, or the first event would run on into this line.
const QByteArray SeriesLine = R"({"format":"vantello-ledger 1","series":"26C0001",)"
                              R"("time":"2026-12-16T08:00:00.000Z","host":"line3"})"
                              "\n";

// One event line; time as the ledger writes it, in UTC.
QByteArray eventLine(const char* number, const char* state, const char* time,
                     const char* host = "line3") {
    // The four-value arg() fills all places in one pass, so a % inside a value is not taken for
    // another place. Number "0001" becomes "26C0001".
    return QStringLiteral(
               R"({"number":"26C%1","state":"%2","time":"%3","host":"%4",)"
               R"("target":"lan:10.0.0.21:9100","file":"fw.hex","file_crc32":"1A2B3C4D"})"
               "\n")
        .arg(QLatin1String(number), QLatin1String(state), QLatin1String(time), QLatin1String(host))
        .toUtf8();
}

// "8:1/1 9:1/0": hour:stamped/failed of every hour that had an outcome.
QString hoursText(const std::array<HourCount, 24>& hours) {
    // Hours without an outcome are left out, so a day with none gives an empty string.
    QStringList out;
    for (int h = 0; h < 24; ++h)
        if (hours[h].stamped || hours[h].failed)
            out << QStringLiteral("%1:%2/%3").arg(h).arg(hours[h].stamped).arg(hours[h].failed);
    return out.join(u' ');
}

// "0004 stamped line3": number (without the series' letters), state, station.
QStringList latestText(const QList<LedgerEntry>& latest) {
    QStringList out;
    // mid(3) drops "26C", so "26C0004" reads "0004". The list's order is kept, because the rows
    // check it.
    for (const LedgerEntry& e : latest)
        out << QStringLiteral("%1 %2 %3").arg(e.number.mid(3), ledgerStateWord(e.state), e.host);
    return out;
}
} // namespace

// Qt Test runs figuresOfTheDay once for each row of its _data function. Every row is written to a
// fresh file, read back by FileLedger and counted for the same fixed day, so the clock of the
// machine has no say.
class TestDayFigures : public QObject {
    Q_OBJECT

private slots:
    void figuresOfTheDay_data() {
        // Values in a row must follow the order and types of these columns. QTEST compares a
        // figure with a column of its own type, hence the qsizetype casts in the rows.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("utcOffsetHours");
        QTest::addColumn<qsizetype>("stamped");
        QTest::addColumn<qsizetype>("failed");
        QTest::addColumn<qsizetype>("unconfirmed");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QStringList>("latest"); // three at most, the last written first

        // 08:02 and 08:59:59.999 both fall in hour 8, giving 8:1/1. Only 0003 has no outcome, so
        // one is unconfirmed. Reservations take places among the latest too.
        QTest::newRow("a day of two stations")
            << eventLine("0001", "reserved", "2026-12-17T08:01:00.000Z") +
                   eventLine("0001", "stamped", "2026-12-17T08:02:00.000Z") +
                   eventLine("0002", "reserved", "2026-12-17T08:03:00.000Z", "line4") +
                   eventLine("0002", "failed", "2026-12-17T08:59:59.999Z", "line4") +
                   eventLine("0003", "reserved", "2026-12-17T09:10:00.000Z") +
                   eventLine("0004", "reserved", "2026-12-17T09:11:00.000Z", "line4") +
                   eventLine("0004", "stamped", "2026-12-17T09:15:00.000Z", "line4")
            << 0 << qsizetype(2) << qsizetype(1) << qsizetype(1) << "8:1/1 9:1/0"
            << QStringList{"0004 stamped line4", "0004 reserved line4", "0003 reserved line3"};
        // The outcome's time decides the day: 0002 counts in hour 0 though it was reserved the
        // evening before. 0003, reserved yesterday and still open, is not in today's unconfirmed.
        QTest::newRow("reserved yesterday, stamped today: today's; yesterday's day is not")
            << eventLine("0001", "reserved", "2026-12-16T10:00:00.000Z") +
                   eventLine("0001", "stamped", "2026-12-16T10:01:00.000Z") +
                   eventLine("0002", "reserved", "2026-12-16T23:59:00.000Z") +
                   eventLine("0003", "reserved", "2026-12-16T23:59:30.000Z") +
                   eventLine("0002", "stamped", "2026-12-17T00:00:10.000Z")
            << 0 << qsizetype(1) << qsizetype(0) << qsizetype(0) << "0:1/0"
            << QStringList{"0002 stamped line3"};
        // At UTC+1 the day runs from 23:00 UTC on the 16th up to, but not including, 23:00 on the
        // 17th. 0001 misses it by a millisecond, 0002 falls in hour 0, 0003 at 23:30 local time,
        // and 0004 is already tomorrow's.
        QTest::newRow("the station's local day, not UTC's")
            << eventLine("0001", "stamped", "2026-12-16T22:59:59.999Z") +
                   eventLine("0002", "stamped", "2026-12-16T23:00:00.000Z") +
                   eventLine("0003", "failed", "2026-12-17T22:30:00.000Z") +
                   eventLine("0004", "stamped", "2026-12-17T23:00:00.000Z")
            << 1 << qsizetype(1) << qsizetype(1) << qsizetype(0) << "0:1/0 23:0/1"
            << QStringList{"0003 failed line3", "0002 stamped line3"};
        // A person copied a line twice, added the outcome of a number the station left reserved,
        // corrected a stamp into a failure, left blank lines and saved without a last line end.
        QTest::newRow("a person's hand edits")
            << eventLine("0001", "reserved", "2026-12-17T08:01:00.000Z") +
                   eventLine("0001", "stamped", "2026-12-17T08:02:00.000Z") +
                   eventLine("0001", "stamped", "2026-12-17T08:02:00.000Z") + "\n\n" +
                   eventLine("0002", "reserved", "2026-12-17T08:03:00.000Z") +
                   eventLine("0002", "failed", "2026-12-17T11:00:00.000Z", "desk") +
                   eventLine("0003", "stamped", "2026-12-17T09:00:00.000Z") +
                   eventLine("0003", "failed", "2026-12-17T11:05:00.000Z", "desk").chopped(1)
            << 0 << qsizetype(1) << qsizetype(2) << qsizetype(0) << "8:1/0 11:0/2"
            << QStringList{"0003 failed desk", "0003 stamped line3", "0002 failed desk"};
    }

    void figuresOfTheDay() {
        QFETCH(QByteArray, lines);
        QFETCH(int, utcOffsetHours);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ledger.jsonl"));
        QVERIFY(write(path, SeriesLine + lines));
        const LedgerContents ledger = FileLedger(path).read();
        QCOMPARE(ledger.error, std::nullopt);
        // Blank lines and a last line without its end must not count as damage.
        QVERIFY(ledger.damaged.isEmpty());

        // QTimeZone takes the offset in seconds, so 1 hour is passed as 3600. The closing 3 caps
        // the latest events.
        const DayFigures figures =
            dayFigures(ledger, QDate(2026, 12, 17), QTimeZone(utcOffsetHours * 3600), 3);
        QTEST(figures.stamped, "stamped");
        QTEST(figures.failed, "failed");
        QTEST(figures.unconfirmed, "unconfirmed");
        // A number counts once, by its last outcome. In the hand-edited row 0003 moves from
        // stamped in hour 9 to failed in hour 11, and the copied stamp of 0001 adds nothing.
        QTEST(hoursText(figures.hours), "hours");
        // Latest goes by place in the file, not by time: the hand-edited row expects 0003's 09:00
        // stamp ahead of 0002's 11:00 failure, which stands earlier in the file.
        QTEST(latestText(figures.latest), "latest");
    }
};

// No GUI application is created, so the test needs no display. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDayFigures)
#include "tst_day_figures.moc"
