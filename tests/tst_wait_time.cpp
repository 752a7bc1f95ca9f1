// The pacing wait and the device poll: exact on the fake clock, events processed, and the
// real event loop actually waiting, also once the program has been told to quit.
#include "FakeClock.h"
#include "FakeEventPump.h"
#include "core/Pacer.h"
#include "platform/QtEventPump.h"
#include "platform/SteadyClock.h"

#include <QTest>
#include <QTimer>

// How late the nth sleep of a clock wakes, in seconds.
using Lateness = std::function<double(int)>;

Q_DECLARE_METATYPE(PollPace)
Q_DECLARE_METATYPE(Lateness)

class TestWaitTime : public QObject {
    Q_OBJECT
private slots:
    void waitEndsAtItsDeadline() {
        FakeClock clock;
        FakeEventPump pump(clock);
        Pacer pacer(clock, pump);
        const double start = clock.now();
        pacer.Wait_Time(5000);
        QCOMPARE(qRound((clock.now() - start) * 1000), 5000);
    }

    void eventsRunInsideTheWait() {
        FakeClock clock;
        FakeEventPump pump(clock);
        Pacer pacer(clock, pump);
        int handled = 0;
        pump.onEvents = [&] { ++handled; };
        pacer.Wait_Time(10);
        QVERIFY(handled >= 1);
    }

    void waitSpansAClockWrap() {
        // A monotonic clock started just before midnight of a wall clock does not care.
        FakeClock clock(86399.5);
        FakeEventPump pump(clock);
        Pacer pacer(clock, pump);
        pacer.Wait_Time(1000);
        QCOMPARE(qRound((clock.now() - 86399.5) * 1000), 1000);
    }

    void pollEndsAtFirstGoodReading_data() {
        QTest::addColumn<int>("readyAtMs"); // -1: never
        QTest::addColumn<PollPace>("pace"); // seconds
        QTest::addColumn<int>("sinceMs");   // the pace and the limit count from so long before
        QTest::addColumn<bool>("verdict");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("readings");
        const PollPace spin;
        QTest::newRow("ready at entry") << 0 << spin << 0 << true << 0 << 1;
        QTest::newRow("ready at 400 ms") << 400 << spin << 0 << true << 400 << 400001;
        QTest::newRow("never ready") << -1 << spin << 0 << false << 1000 << 1000002;
        // Asleep until 300 ms (the last 0.2 ms a sleep of its own), read without pause until
        // 301 ms, then a reading every 250 ms.
        const PollPace paced{0.3, 0.301, 0.25};
        QTest::newRow("paced: ready within the readings") << 300 << paced << 0 << true << 300 << 3;
        QTest::newRow("paced: ready between naps") << 400 << paced << 0 << true << 551 << 1004;
        QTest::newRow("paced: the limit still holds") << -1 << paced << 0 << false << 1000 << 1007;
        QTest::newRow("paced: a sleep past the limit is cut")
            << -1 << PollPace{2, 2, 0} << 0 << false << 1000 << 4;
        QTest::newRow("paced from 100 ms before: asleep until 200 ms")
            << 200 << paced << 100 << true << 200 << 4;
        QTest::newRow("paced from 100 ms before: the limit at 900 ms")
            << -1 << paced << 100 << false << 900 << 1007;
        QTest::newRow("paced, no reading before the sleep")
            << 300 << PollPace{0.3, 0.301, 0.25, true} << 0 << true << 300 << 2;
    }
    void pollEndsAtFirstGoodReading() {
        QFETCH(int, readyAtMs);
        QFETCH(PollPace, pace);
        QFETCH(int, sinceMs);
        QFETCH(bool, verdict);
        QFETCH(int, elapsedMs);
        QFETCH(int, readings);
        FakeClock clock;
        FakeEventPump pump(clock);
        Pacer pacer(clock, pump);
        bool ready = readyAtMs == 0;
        if (readyAtMs > 0)
            clock.after(readyAtMs, [&] { ready = true; });
        const double start = clock.now();
        int read = 0;
        const auto reading = [&] {
            ++read;
            return ready;
        };
        QCOMPARE(sinceMs > 0 ? pacer.pollSince(start - sinceMs / 1000.0, 1000, reading, pace)
                             : pacer.pollUntil(1000, reading, pace),
                 verdict);
        QCOMPARE(qRound((clock.now() - start) * 1000), elapsedMs);
        QCOMPARE(read, readings);
        QCOMPARE(pump.pendingPumps, 0); // polls never pump events
    }

    // Polls like a byte's at 115200 bit/s: ready 86.8 us after the poll began, asleep until
    // then, reading without pause for 15 us more, then a reading a character apart; the pacer
    // starts from 15 us of lateness, as the serial link tells it. On a clock whose sleeps wake
    // late as the row says, the pacer learns the lateness and sleeps short of it: once settled,
    // a poll ends within 3% of the character on average and within its spin at worst, and
    // sleeps at least the share of its time the row gives.
    void pollsSleepShortOfTheirLateness_data() {
        QTest::addColumn<Lateness>("late");
        QTest::addColumn<double>("asleepAtLeast");
        QTest::newRow("on time") << Lateness([](int) { return 0.0; }) << 0.95;
        QTest::newRow("30 us late") << Lateness([](int) { return 30e-6; }) << 0.95;
        QTest::newRow("20 us late, every fifth sleep 40 us")
            << Lateness([](int n) { return n % 5 == 0 ? 40e-6 : 20e-6; }) << 0.7;
        // The figure climbs past the character: the polls read without pause, bring the figure
        // down, and sleep again.
        QTest::newRow("150 us late for the first 100 sleeps, then 10 us")
            << Lateness([](int n) { return n < 100 ? 150e-6 : 10e-6; }) << 0.85;
    }
    void pollsSleepShortOfTheirLateness() {
        QFETCH(Lateness, late);
        QFETCH(double, asleepAtLeast);
        FakeClock clock;
        clock.setTick(1e-7);
        FakeEventPump pump(clock);
        Pacer pacer(clock, pump);
        int sleeps = 0;
        clock.lateness = [&](double) { return late(sleeps++); };
        pacer.expectWakeLateness(15e-6);
        constexpr double Character = 10.0 / 115200;
        const PollPace perByte{Character, Character + 15e-6, Character};
        bool allReady = true;
        auto poll = [&] {
            const double start = clock.now();
            allReady = pacer.pollUntil(
                           5000, [&] { return clock.now() >= start + Character; }, perByte) &&
                       allReady;
            return clock.now() - start;
        };
        for (int settling = 0; settling < 2000; ++settling)
            poll();
        double total = 0;
        double longest = 0;
        const double sleptBefore = clock.slept;
        constexpr int Polls = 1000;
        for (int i = 0; i < Polls; ++i) {
            const double took = poll();
            total += took;
            longest = std::max(longest, took);
        }
        const QString figures = QStringLiteral("%1 us per poll, longest %2 us, asleep %3")
                                    .arg(total / Polls * 1e6)
                                    .arg(longest * 1e6)
                                    .arg((clock.slept - sleptBefore) / total);
        QVERIFY(allReady);
        QVERIFY2(total / Polls <= 1.03 * Character, qPrintable(figures));
        QVERIFY2(longest <= Character + 21e-6, qPrintable(figures));
        QVERIFY2(clock.slept - sleptBefore >= asleepAtLeast * total, qPrintable(figures));
    }

    void aWatchedStopEndsWaitsAndPolls() {
        FakeClock clock;
        FakeEventPump pump(clock);
        Pacer pacer(clock, pump);
        std::atomic<bool> stop = false;
        pacer.watchStop(&stop);
        double start = clock.now();
        clock.after(1234, [&] { stop = true; });
        pacer.Wait_Time(5000);
        // The wait looks at the request every 100 ms.
        QCOMPARE(qRound((clock.now() - start) * 1000), 1300);

        start = clock.now();
        pacer.Wait_Time(5000);
        QVERIFY(!pacer.pollUntil(1000, [] { return false; }));
        QCOMPARE(qRound((clock.now() - start) * 1000), 0);
    }

    void realWaitProcessesTimersAndTakesItsTime() {
        SteadyClock clock;
        QtEventPump pump;
        Pacer pacer(clock, pump);
        bool fired = false;
        QTimer::singleShot(20, [&] { fired = true; });
        const double start = clock.seconds();
        pacer.Wait_Time(100);
        const double elapsed = clock.seconds() - start;
        QVERIFY(fired);
        QVERIFY(elapsed >= 0.1);
    }

    void realWaitAfterQuitStillBlocks() {
        // The program is told to quit while a command waits: from then on every nested event
        // loop returns at once, yet the wait keeps its time and its events without spinning.
        struct CountingPump : EventPump {
            void processPending() override { real.processPending(); }
            void processFor(double seconds) override {
                ++passes;
                real.processFor(seconds);
            }
            QtEventPump real;
            int passes = 0;
        } pump;
        SteadyClock clock;
        Pacer pacer(clock, pump);
        bool fired = false;
        double elapsed = 0;
        QTimer::singleShot(0, [&] {
            QCoreApplication::exit(0);
            QTimer::singleShot(20, [&] { fired = true; });
            const double start = clock.seconds();
            pacer.Wait_Time(100);
            elapsed = clock.seconds() - start;
        });
        QCoreApplication::exec();
        QVERIFY(fired);
        QVERIFY(elapsed >= 0.1);
        QVERIFY2(pump.passes <= 3, qPrintable(QString::number(pump.passes)));
    }
};

QTEST_MAIN(TestWaitTime)
#include "tst_wait_time.moc"
