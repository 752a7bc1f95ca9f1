// Starting a load by plugging the printer in, on the fake clock: a USB printer reported by the
// device watcher (here its fake event source) under the name its link gives, a serial printer
// by its DSR line. The load starts once the printer has been there a second and reads ready,
// and never again until that printer has gone.
#include "FakeClock.h"
#include "FakeDeviceWatcher.h"
#include "FakeSerialPort.h"
#include "core/PlugTrigger.h"

#include <QTest>

#include <algorithm>
#include <optional>

namespace {
// On a serial link Plug and Unplug raise and drop DSR, on a USB link they go through the fake
// watcher. NotReady and Ready set the flag that the readiness check in run() returns.
enum class Act { Plug, Unplug, NotReady, Ready, ByHand };

struct Step {
    // Run() compares this for equality with a tick, so it must be negative or a multiple of 100 up
    // to 12000. A step at 250 would silently not happen.
    int atMs;
    Act act;
    int printer = 0; // USB: which of the two printers
};

// The rows expect printer 0 to answer to RP80-0042, 1-1 and /dev/usb/lp0, and printer 1 not to
// answer to RP80-0042.
const QList<WatchedDevice>& Printers = samplePrinters();

// One link's desk: the trigger fed as a front end feeds it, ticked every 100 ms for 12 s.
struct Desk {
    // DSR starts low, so a serial printer counts as absent until a Plug step raises the line.
    Desk(bool serial, const QString& name) : serial(serial), name(name) {
        port.dsrAsserted = false;
        port.open();
    }
    // Steps before time 0 come before watching begins: the printer is already there.
    QList<int> run(const QList<Step>& steps) {
        // The trigger does not exist yet while these steps run, so a step before time 0 must not
        // be ByHand: act() would dereference an empty optional.
        for (const Step& s : steps)
            if (s.atMs < 0)
                act(s);
        const QList<WatchedDevice> there = watcher.present();
        // The trigger is told at birth whether the printer is there. Such a printer was not
        // plugged in under its eyes, so it has to go and come back before a load starts.
        const bool present =
            serial ? port.dsr()
                   : std::any_of(there.begin(), there.end(),
                                 [&](const WatchedDevice& d) { return deviceNamed(d, name); });
        trigger.emplace(clock, present);
        // Changes of other devices are dropped here. Without the name check, printer 1 leaving at
        // 500 ms would mark this link's printer as gone and spoil its settling. The trigger is
        // made before this call, so the callback has one to talk to.
        watcher.watch([this](DeviceWatcher::Change change, const WatchedDevice& device) {
            if (deviceNamed(device, name))
                trigger->setPresent(change == DeviceWatcher::Change::Appeared);
        });
        QList<int> starts;
        // Steps of a tick act before the trigger is asked in that tick, so Ready at 2500 can give
        // a start at 2500 and not 2600. Steps with the same time run in list order.
        for (int ms = 0; ms <= 12000; ms += 100) {
            for (const Step& s : steps)
                if (s.atMs == ms)
                    act(s);
            // DSR brings no event, so its level is fed in at each tick, changed or not. Repeating
            // the same level must not count as a new plugging in.
            if (serial)
                trigger->setPresent(port.dsr());
            // The trigger decides when to call this check, and the first call leaves its time in
            // readingsFrom. That is how a test sees that nothing was read while the printer
            // settled.
            const bool due = trigger->due([&] {
                if (readingsFrom < 0)
                    readingsFrom = ms;
                return ready && (!serial || port.dsr());
            });
            if (due)
                starts << ms;
            // Keeps the fake clock in step with ms: 0.1 s for 100 ms.
            clock.advance(0.1);
        }
        return starts;
    }
    void act(const Step& s) {
        // Before time 0 a USB printer is put in the list of those present. Later it is plugged in,
        // which the watch callback hears as Appeared.
        const bool before = s.atMs < 0;
        switch (s.act) {
        case Act::Plug:
            if (serial)
                port.dsrAsserted = true;
            else if (before)
                watcher.alreadyThere(Printers[s.printer]);
            else
                watcher.plug(Printers[s.printer]);
            break;
        case Act::Unplug:
            if (serial)
                port.dsrAsserted = false;
            else
                watcher.unplug(Printers[s.printer].node);
            break;
        case Act::NotReady:
        case Act::Ready:
            ready = s.act == Act::Ready;
            break;
        case Act::ByHand:
            trigger->startedByHand();
            break;
        }
    }

    bool serial;
    QString name;
    FakeClock clock;
    FakeDeviceWatcher watcher;
    // Built on the clock above, so the clock must stay declared before it.
    FakeSerialPort port{clock};
    // Optional because its constructor needs the presence found after the steps before time 0.
    std::optional<PlugTrigger> trigger;
    bool ready = true;
    // Stays -1 as long as the trigger has not asked for the state.
    int readingsFrom = -1; // when the printer's state was first read
};
} // namespace

// Lets a list of steps be a column of the data table; the macro has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(QList<Step>)

class TestPlugTrigger : public QObject {
    Q_OBJECT

private slots:
    // An expected start is the time of the last plugging in plus 1000 ms, or the later tick at
    // which the printer reads ready. An empty list means no load in the whole 12 s.
    void startsOncePerPlugging_data() {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QList<int>>("starts"); // ms

        const QString bySerialNumber = "RP80-0042";
        QTest::newRow("USB: plugged in, a settle time later")
            << false << bySerialNumber << QList<Step>{{300, Act::Plug}} << QList<int>{1300};
        QTest::newRow("USB by port path")
            << false << "1-1" << QList<Step>{{300, Act::Plug}} << QList<int>{1300};
        QTest::newRow("USB by node")
            << false << "/dev/usb/lp0" << QList<Step>{{300, Act::Plug}} << QList<int>{1300};
        QTest::newRow("USB: another printer, not this link's")
            << false << bySerialNumber << QList<Step>{{300, Act::Plug, 1}} << QList<int>{};
        QTest::newRow("USB: left plugged in for 11 s, loaded once")
            << false << bySerialNumber << QList<Step>{{0, Act::Plug}} << QList<int>{1000};
        QTest::newRow("USB: gone and plugged in again, loaded again")
            << false << bySerialNumber
            << QList<Step>{{0, Act::Plug}, {4000, Act::Unplug}, {6000, Act::Plug}}
            << QList<int>{1000, 7000};
        // Gone at 900 ms, one tick before the settle time would have ended at 1000.
        QTest::newRow("USB: pulled out while settling, not loaded")
            << false << bySerialNumber << QList<Step>{{0, Act::Plug}, {900, Act::Unplug}}
            << QList<int>{};
        // The 500 ms already waited are thrown away: 700 + 1000 = 1700.
        QTest::newRow("USB: in, out and in again, settles from the last")
            << false << bySerialNumber
            << QList<Step>{{0, Act::Plug}, {500, Act::Unplug}, {700, Act::Plug}}
            << QList<int>{1700};
        QTest::newRow("USB: other printer goes while this one settles")
            << false << bySerialNumber
            << QList<Step>{{-1, Act::Plug, 1}, {0, Act::Plug}, {500, Act::Unplug, 1}}
            << QList<int>{1000};
        // Settled at 1000 but not ready, so the start waits and comes on the very tick of Ready,
        // with no second settling.
        QTest::newRow("USB: not ready (paper out) until 2.5 s")
            << false << bySerialNumber
            << QList<Step>{{0, Act::NotReady}, {0, Act::Plug}, {2500, Act::Ready}}
            << QList<int>{2500};
        QTest::newRow("USB: there when watching began, loaded only once plugged again")
            << false << bySerialNumber
            << QList<Step>{{-1, Act::Plug}, {3000, Act::Unplug}, {5000, Act::Plug}}
            << QList<int>{6000};
        // The hand start at 500 uses up this plugging in, so nothing follows at 1000. Going at
        // 8000 frees the link, and 9000 + 1000 gives 10000.
        QTest::newRow("USB: started by hand while settling, not loaded again")
            << false << bySerialNumber
            << QList<Step>{{0, Act::Plug},
                           {500, Act::ByHand},
                           {8000, Act::Unplug},
                           {9000, Act::Plug}}
            << QList<int>{10000};
        // With no printer there, a hand start has nothing to hold until it goes, so the plugging
        // in at 2000 still counts.
        QTest::newRow("USB: a hand start with no printer does not hold the link")
            << false << bySerialNumber << QList<Step>{{0, Act::ByHand}, {2000, Act::Plug}}
            << QList<int>{3000};

        const QString device = "/dev/ttyUSB0";
        QTest::newRow("serial: DSR rises, a settle time later")
            << true << device << QList<Step>{{300, Act::Plug}} << QList<int>{1300};
        QTest::newRow("serial: DSR stays up, loaded once")
            << true << device << QList<Step>{{0, Act::Plug}} << QList<int>{1000};
        // The fall seen at the 100 ms tick restarts the settling, which then runs from 200 to
        // 1200.
        QTest::newRow("serial: DSR bounces as the cable goes in")
            << true << device << QList<Step>{{0, Act::Plug}, {100, Act::Unplug}, {200, Act::Plug}}
            << QList<int>{1200};
        QTest::newRow("serial: DSR falls and rises, loaded again")
            << true << device << QList<Step>{{0, Act::Plug}, {5000, Act::Unplug}, {5500, Act::Plug}}
            << QList<int>{1000, 6500};
        QTest::newRow("serial: DSR up when watching began")
            << true << device << QList<Step>{{-1, Act::Plug}} << QList<int>{};
    }
    void startsOncePerPlugging() {
        QFETCH(bool, serial);
        QFETCH(QString, link);
        QFETCH(QList<Step>, steps);
        QFETCH(QList<int>, starts);
        Desk desk(serial, link);
        QCOMPARE(desk.run(steps), starts);
    }

    // The printer's state is read only once it has settled: opening a printer's node while
    // udev is still setting it up could fail or find it busy.
    void stateReadOnlyOnceSettled() {
        Desk desk(false, "RP80-0042");
        // Not ready from 0 to 4900, the printer is loaded at 5000 and stays plugged in to the end,
        // which leaves the trigger Held. The first reading still comes at 1000, when settling
        // ends, and not when the printer turns ready.
        desk.run({{0, Act::NotReady}, {0, Act::Plug}, {5000, Act::Ready}});
        QCOMPARE(desk.readingsFrom, 1000);
        QCOMPARE(desk.trigger->state(), PlugTrigger::State::Held);
    }
};

QTEST_GUILESS_MAIN(TestPlugTrigger)
#include "tst_plug_trigger.moc"
