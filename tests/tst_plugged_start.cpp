// A link's load started by plugging its printer in, on the fake clock, the device watcher's fake
// event source and fake ports: a USB printer by the name its link gives, a serial printer by its
// DSR line. Each run the start begins takes half a second, during which the link's port must be
// let go (the load opens it), and a printer is loaded once per plugging in.
#include "FakePlugPlatform.h"
#include "run/PluggedStart.h"

#include <QTest>

namespace {
// PaperOut and PaperIn change the status byte of the fake USB port only, so they have no effect on
// a serial link.
enum class Act { Plug, Unplug, PaperOut, PaperIn, ByHand };

struct Step {
    int atMs; // < 0: before watching begins
    Act act;
    int printer = 0; // USB: which of the two printers
};

const QList<WatchedDevice>& Printers = samplePrinters();

// The name is stored twice: in the label, and in the last member, by which the printer is looked
// for.
LinkTarget usbLink(const QString& name) {
    LinkTarget target{"usb:" + name, {}, {}, name};
    target.setting.Interface = InterfaceUsb;
    return target;
}

// The number given to setSerial must equal COMPort, since the device path is looked up by that
// number.
LinkTarget serialLink() {
    LinkTarget target{"serial:/dev/ttyUSB0", {}, {}, {}};
    target.setting.Interface = InterfaceSerial;
    target.setting.COMPort = 1;
    target.devices.setSerial(1, "/dev/ttyUSB0");
    return target;
}

// One link watched for 12 s, ticked every 100 ms; each run lasts 500 ms.
struct Line {
    // The callback runs when PluggedStart begins a load: it notes the time and opens a run that
    // run() ends later. It touches members declared after start, so it must not be called while
    // the Line is being built.
    explicit Line(const LinkTarget& target)
        : serial(target.setting.Interface == InterfaceSerial), start(target, fakes.ports(), [this] {
              starts << ms;
              runFrom = ms;
          }) {}

    QList<int> run(const QList<Step>& steps) {
        // These come before start.start(), so the watcher counts their printers as there already.
        for (const Step& s : steps)
            if (s.atMs < 0)
                act(s);
        // No row expects -1, so a watch that fails to begin cannot pass for a row that expects no
        // start.
        if (!start.start())
            return {-1};
        for (ms = 0; ms <= 12000; ms += 100) {
            // The order in a tick is steps, then the run in progress, then tick(). A run that is
            // over is thus reported before PluggedStart looks at the printer again.
            for (const Step& s : steps)
                if (s.atMs == ms)
                    act(s);
            // A run begun by tick() at 1000 is looked at from 1100 to 1500 and ended at 1500. One
            // begun by hand is looked at in the same tick, so startedByHand() must let go of the
            // port at once.
            if (runFrom >= 0) {
                // Once seen open during a run, the port stays on record until the test checks it
                // at the end.
                portHeldInRun |= fakes.serialPort.isOpen() || fakes.usbPort.isOpen();
                if (ms - runFrom >= 500) {
                    start.runEnded();
                    runFrom = -1;
                }
            }
            start.tick();
            fakes.clock.advance(0.1);
        }
        return starts;
    }
    void act(const Step& s) {
        switch (s.act) {
        case Act::Plug:
            if (serial)
                fakes.serialPort.dsrAsserted = true;
            else if (s.atMs < 0)
                fakes.watcher.alreadyThere(Printers[s.printer]);
            else
                fakes.watcher.plug(Printers[s.printer]);
            break;
        case Act::Unplug:
            if (serial)
                fakes.serialPort.dsrAsserted = false;
            else
                fakes.watcher.unplug(Printers[s.printer].node);
            break;
        case Act::PaperOut:
            // Read by PluggedStart as paper out, as theStateInWords shows; 0x18 below reads as
            // ready.
            fakes.usbPort.statusByte = 0x38;
            break;
        case Act::PaperIn:
            fakes.usbPort.statusByte = 0x18;
            break;
        case Act::ByHand:
            start.startedByHand();
            // A hand start needs a time above 0, since -0 could not be told from a start at 0.
            starts << -ms; // a hand start, told apart by its sign
            // The hand start does not come through the callback, so its run is opened here.
            runFrom = ms;
            break;
        }
    }

    bool serial;
    // Declared before start, which is built from its ports and must not outlive them.
    FakePlugPlatform fakes;
    PluggedStart start;
    // A member and not a local of run(), because the callback reads it and theStateInWords moves
    // it on by itself.
    int ms = 0;
    QList<int> starts;
    int runFrom = -1; // when the run in progress began
    bool portHeldInRun = false;
};
} // namespace

// Both types are columns of the data tables below.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(LinkTarget)

class TestPluggedStart : public QObject {
    Q_OBJECT

private slots:
    // Each load here also takes a run of 500 ms, which has to end without a second start while the
    // same printer stays plugged in.
    void startsOncePerPlugging_data() {
        QTest::addColumn<LinkTarget>("link");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QList<int>>("starts"); // ms; a hand start negative

        const LinkTarget bySerialNumber = usbLink("RP80-0042");
        QTest::newRow("USB by serial number, a settle time after plugging")
            << bySerialNumber << QList<Step>{{300, Act::Plug}} << QList<int>{1300};
        QTest::newRow("USB by port path")
            << usbLink("1-1") << QList<Step>{{300, Act::Plug}} << QList<int>{1300};
        QTest::newRow("USB by node")
            << usbLink("/dev/usb/lp0") << QList<Step>{{300, Act::Plug}} << QList<int>{1300};
        QTest::newRow("USB: another printer is not this link's")
            << bySerialNumber << QList<Step>{{300, Act::Plug, 1}} << QList<int>{};
        QTest::newRow("USB: in, out and in again settles from the last")
            << bySerialNumber << QList<Step>{{0, Act::Plug}, {500, Act::Unplug}, {700, Act::Plug}}
            << QList<int>{1700};
        // The run from 1000 to 1500 ends with the printer still there, and nothing follows until
        // it has gone at 6000. Then 7000 + 1000 gives 8000.
        QTest::newRow("USB: left plugged in, loaded once; gone and back, loaded again")
            << bySerialNumber << QList<Step>{{0, Act::Plug}, {6000, Act::Unplug}, {7000, Act::Plug}}
            << QList<int>{1000, 8000};
        // Settled at 1000, then read again at each tick until the paper is back at 2500.
        QTest::newRow("USB: paper out until 2.5 s")
            << bySerialNumber
            << QList<Step>{{0, Act::PaperOut}, {0, Act::Plug}, {2500, Act::PaperIn}}
            << QList<int>{2500};
        QTest::newRow("USB: there before watching, loaded only once plugged again")
            << bySerialNumber
            << QList<Step>{{-1, Act::Plug}, {3000, Act::Unplug}, {5000, Act::Plug}}
            << QList<int>{6000};
        // The printer was there before watching, so no load was due. The hand start shows as -500,
        // and the printer is loaded again only after it goes at 8000 and is back at 9000.
        QTest::newRow("USB: started by hand, held until gone") << bySerialNumber
                                                               << QList<Step>{{-1, Act::Plug},
                                                                              {500, Act::ByHand},
                                                                              {8000, Act::Unplug},
                                                                              {9000, Act::Plug}}
                                                               << QList<int>{-500, 10000};

        QTest::newRow("serial: DSR rises, stays up: loaded once")
            << serialLink() << QList<Step>{{300, Act::Plug}} << QList<int>{1300};
        QTest::newRow("serial: DSR bounces as the cable goes in")
            << serialLink() << QList<Step>{{0, Act::Plug}, {100, Act::Unplug}, {200, Act::Plug}}
            << QList<int>{1200};
        QTest::newRow("serial: DSR falls and rises, loaded again")
            << serialLink() << QList<Step>{{0, Act::Plug}, {5000, Act::Unplug}, {5500, Act::Plug}}
            << QList<int>{1000, 6500};
        // DSR up from the beginning is no plugging in, so the hand start is the only entry.
        QTest::newRow("serial: DSR up before watching, then started by hand")
            << serialLink() << QList<Step>{{-1, Act::Plug}, {2000, Act::ByHand}}
            << QList<int>{-2000};
    }
    void startsOncePerPlugging() {
        QFETCH(LinkTarget, link);
        QFETCH(QList<Step>, steps);
        QFETCH(QList<int>, starts);
        Line line(link);
        QCOMPARE(line.run(steps), starts);
        // Kept apart from the list of starts: the times could be right with the port still held.
        QVERIFY(!line.portHeldInRun);
    }

    // The status is read on the node the watcher reported, and only once the printer settled:
    // usblp lets one process open a printer, and udev may still be setting its node up.
    void aUsbPrinterIsReadOnItsNodeOnceSettled() {
        // The same printer as sample 0 under another node, so opening the sample's own node would
        // show up in the counts below.
        Line line(usbLink("RP80-0042"));
        WatchedDevice moved = Printers[0];
        moved.node = "/dev/usb/lp3";
        line.fakes.usbPort.statusByte = 0x38;
        FakeClock& clock = line.fakes.clock;
        // Set on the clock because a Step can only name a printer of the sample list, not this
        // moved one.
        clock.at(clock.now() + 0.3, [&] { line.fakes.watcher.plug(moved); });
        qsizetype opensWhileSettling = -1;
        // Falls between the ticks at 1200 and 1300, just before the first reading is due. The -1
        // would remain, and fail the check for 0, if this action did not run.
        clock.at(clock.now() + 1.25,
                 [&] { opensWhileSettling = line.fakes.usbPort.opened.size(); });
        QCOMPARE(line.run({{4000, Act::PaperIn}}), QList<int>{4000});
        QCOMPARE(opensWhileSettling, 0);
        // Paper is out until 4000, so the port is opened at 1300, 1400 and so on up to 4000: (4000
        // - 1300) / 100 + 1 = 28. No reading follows the start, while the printer is held.
        QCOMPARE(line.fakes.usbPort.opened.size(), 28); // 1.3 s to 4 s, a reading every tick
        // The same number again, so not one opening went to another node.
        QCOMPARE(line.fakes.usbPort.opened.filter("/dev/usb/lp3").size(), 28);
        QVERIFY(!line.fakes.usbPort.isOpen());
    }

    // What a tile or the console shows as the printer comes, is loaded, stays and goes.
    void theStateInWords() {
        // Line::run() is not used here; the test ticks by itself so that it can read the text
        // between ticks.
        Line line(usbLink("RP80-0042"));
        QCOMPARE(line.start.stateText(), "Not watching");
        QVERIFY(line.start.start());
        // Ticks up to but not including the time asked for: at(500) ticks at 0 to 400 and leaves
        // the clock at 500. Times must rise from call to call, since one already passed only
        // returns the current text.
        const auto at = [&](int ms) {
            while (line.ms < ms) {
                line.start.tick();
                line.fakes.clock.advance(0.1);
                line.ms += 100;
            }
            return line.start.stateText();
        };
        QCOMPARE(at(0), "Waiting for the printer");
        line.fakes.usbPort.statusByte = 0x38;
        // Plugged in at 0, as at(0) made no tick. The printer is therefore still settling at 500
        // and has settled by 1500.
        line.fakes.watcher.plug(Printers[0]);
        QCOMPARE(at(500), "Printer plugged in, settling");
        QCOMPARE(at(1500), "Printer plugged in, not ready: paper out");
        line.fakes.usbPort.statusByte = 0x18;
        // The tick at 1500 finds the paper back and starts the load, which no one ends, so the
        // text at 1700 is still that of the run.
        QCOMPARE(at(1700), "Running");
        QCOMPARE(line.starts.size(), 1);
        // Ends the run as Line::run() would. The printer is still plugged in, so the text asks for
        // it to be unplugged.
        line.start.runEnded();
        QCOMPARE(at(3000), "Printer plugged in: unplug it to load the next one");
        line.fakes.watcher.unplug(Printers[0].node);
        QCOMPARE(at(3100), "Waiting for the printer");
    }

    void aWatcherThatCannotListenIsSaid() {
        Line line(usbLink("RP80-0042"));
        // Makes the watcher refuse with this reason. It must reach both texts, so that the state
        // shows the error and not just that nothing is watched.
        line.fakes.watcher.failWatch = "udev monitor: Permission denied";
        QVERIFY(!line.start.start());
        const QString error =
            "cannot watch for printers being plugged in: udev monitor: Permission denied";
        QCOMPARE(line.start.errorString(), error);
        QCOMPARE(line.start.stateText(), error);
    }

    // An empty refusal means the link is supported.
    void onlyUsbAndSerialLinksCanTellAPrinterCame_data() {
        QTest::addColumn<LinkTarget>("link");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("USB") << usbLink("RP80-0042") << "";
        QTest::newRow("serial") << serialLink() << "";
        LinkTarget lan{"lan:10.0.0.21:9100", {}, {}, {}};
        lan.setting.Interface = InterfaceLan;
        // The refusal opens with the link's own label, so it can be told which of several links is
        // meant.
        QTest::newRow("LAN") << lan
                             << "lan:10.0.0.21:9100: a load starts when the printer is plugged in "
                                "on a USB or serial link only; this one cannot tell that a "
                                "printer came";
        LinkTarget lpt{"lpt:LPT1", {}, {}, {}};
        lpt.setting.Interface = InterfaceParallel;
        QTest::newRow("parallel") << lpt
                                  << "lpt:LPT1: a load starts when the printer is plugged in on "
                                     "a USB or serial link only; this one cannot tell that a "
                                     "printer came";
    }
    void onlyUsbAndSerialLinksCanTellAPrinterCame() {
        QFETCH(LinkTarget, link);
        QFETCH(QString, refusal);
        // Asked of the target alone, with no PluggedStart built and no ports needed.
        QCOMPARE(PluggedStart::unsupported(link), refusal);
    }
};

QTEST_GUILESS_MAIN(TestPluggedStart)
#include "tst_plugged_start.moc"
