// The NV clear commands on the fake clock: the frame and the printout reach the selected
// interface, the 5000 ms wait, the failures and their messages, and the refusal of a second
// command, an NV clear or a load, while one waits.
#include "LinkRig.h"
#include "commands/NvClear.h"

#include <QTemporaryFile>
#include <QTest>

namespace {
// The length 5 is given because the third byte is zero: without it the literal would end after two
// bytes. The text appended after it holds no zero and needs no length.
const QByteArray NVBI_PRINTOUT = QByteArray("\x1d\x2f\x00\n\n", 5) + "NVBI CLEAR\n\n\n\n\n";
// 20 counts the control bytes, the nine characters 80 to 88 and the two line feeds. The zero sits
// at index 17, so a length taken from the literal would lose the last three bytes.
const QByteArray NVUSER_PRINTOUT =
    QByteArray("\x1b\x25\x01\x1b\x74\xff\x80\x81\x82\x83\x84\x85\x86\x87\x88\x1b\x25\x00\n\n", 20) +
    "NVUSER CLEAR\n\n\n\n\n";

// A rig with one fake link per interface kind, so a test sees which one the bytes reach.
struct NvRig : LinkRig {
    // kind must be 1 to 4, and kind k uses links[k - 1]. The body runs after links is built, so
    // the addresses handed to link are those of finished objects that live as long as the rig.
    explicit NvRig(int kind) {
        shared.Setting.Interface = uint8_t(kind);
        for (int k = 1; k <= 4; ++k)
            link.setTransport(k, &links[k - 1]);
    }
    // Reads the setting at each call, so it follows a later change of Interface. An Interface of 0
    // would index before the array.
    FakeTransport& selected() { return links[shared.Setting.Interface - 1]; }
    void click(bool user) { user ? nv.MnuSetFMClearNVUser_Click() : nv.MnuSetFMClearNVBI_Click(); }

    std::array<FakeTransport, 4> links{FakeTransport{shared, clock}, FakeTransport{shared, clock},
                                       FakeTransport{shared, clock}, FakeTransport{shared, clock}};
    // Declared after links and built on the base rig's own guard, pointer and view, so what a
    // command does to them can be read from the rig.
    NvClear nv{shared, pacer, link, guard, pointer, view, &view};
};
} // namespace

// A click returns only when its command has ended, so what holds during the wait can be seen only
// from pump.onEvents, which runs inside it.
class TestNvClear : public QObject {
    Q_OBJECT
private slots:
    // Four interfaces, ready or not, for both items: 16 rows. A printer that is not ready gets the
    // frame but no printout, hence the empty array.
    void clearOnEachInterface_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QByteArray>("frameHead");
        QTest::addColumn<QByteArray>("printout");
        const char* kinds[] = {"serial", "parallel", "USB", "LAN"};
        for (int kind = 1; kind <= 4; ++kind) {
            for (bool ready : {true, false}) {
                const char* state = ready ? "ready" : "not ready";
                // The frame heads below are split literals because a hex escape takes every hex
                // digit that follows: unsplit, the D and B, or the E, would be read as part of
                // \x5a.
                QTest::addRow("NV bit image, %s, %s", kinds[kind - 1], state)
                    << kind << false << ready
                    << QByteArray("\x1b\x5a"
                                  "DB")
                    << (ready ? NVBI_PRINTOUT : QByteArray());
                QTest::addRow("NV user, %s, %s", kinds[kind - 1], state)
                    << kind << true << ready
                    << QByteArray("\x1b\x5a"
                                  "EU")
                    << (ready ? NVUSER_PRINTOUT : QByteArray());
            }
        }
    }
    void clearOnEachInterface() {
        QFETCH(int, kind);
        QFETCH(bool, user);
        QFETCH(bool, ready);
        QFETCH(QByteArray, frameHead);
        QFETCH(QByteArray, printout);
        NvRig rig(kind);
        rig.selected().readiness = {ready};
        // Both start false, so a wait that never pumps events fails the test too.
        bool runningInWait = false, hourglassInWait = false;
        rig.pump.onEvents = [&] {
            runningInWait = rig.guard.running();
            hourglassInWait = rig.pointer.hourglass;
        };
        rig.click(user);

        const auto& sends = rig.selected().sends;
        QCOMPARE(sends.size(), ready ? 2 : 1);
        QCOMPARE(sends[0].bytes.size(), 21);
        QCOMPARE(sends[0].bytes.left(4), frameHead);
        // The readiness check comes after the frame. Without readiness there is nothing to drain,
        // but the port is still closed.
        QCOMPARE(rig.selected().steps,
                 ready ? (QStringList{"open", "send", "ready", "send", "drain", "close"})
                       : (QStringList{"open", "send", "ready", "close"}));
        if (ready) {
            QCOMPARE(sends[1].bytes, printout);
            QCOMPARE(rig.ms(sends[1].at) - rig.ms(sends[0].at), 5000);
        }
        // The total is 5000 ms in both cases: the wait comes before the readiness check, and no
        // other step moves the clock.
        QCOMPARE(rig.ms(rig.clock.now()), 5000);
        for (int other = 1; other <= 4; ++other)
            if (other != kind)
                QVERIFY(rig.links[other - 1].steps.isEmpty());

        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(runningInWait);
        QVERIFY(hourglassInWait);
        QVERIFY(!rig.guard.running());
        QVERIFY(!rig.pointer.hourglass);
        QVERIFY(!rig.view.loadTimeVisible);
        // The stage is done only when the printout went out whole.
        QCOMPARE(rig.view.events.last().section('@', 0, 0),
                 ready ? "completed=NV clear" : "incomplete=NV clear");
    }

    void failures_data() {
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("openFails");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("steps");
        for (bool user : {false, true}) {
            const char* item = user ? "NV user" : "NV bit image";
            QTest::addRow("%s, open fails", item)
                << user << true << "Failed the port open or communication.  Code=01"
                << "Communication ERROR!!" << QStringList{"open", "afterFailedOpen", "close"};
            QTest::addRow("%s, frame not delivered", item)
                << user << false << "Failed the data output."
                << "Communication Error!!" << QStringList{"open", "send", "close"};
        }
    }
    void failures() {
        QFETCH(bool, user);
        QFETCH(bool, openFails);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QStringList, steps);
        NvRig rig(InterfaceSerial);
        // An open code of 1 appears in the message as two digits, "Code=01". failSendAt counts
        // from 0, so 0 fails the frame itself.
        if (openFails)
            rig.selected().openCode = 1;
        else
            rig.selected().failSendAt = 0;
        rig.click(user);

        QCOMPARE(rig.messages.texts(), QStringList{text});
        QCOMPARE(rig.messages.shown[0].title, title);
        QCOMPARE(rig.messages.shown[0].icon, MessageIcon::Warning);
        QCOMPARE(rig.selected().steps, steps);
        // steps logs the attempt to send, while sends holds only what was delivered, so a failed
        // frame leaves "send" in the one and nothing in the other.
        QVERIFY(rig.selected().sends.isEmpty());
        QCOMPARE(rig.ms(rig.clock.now()), 0); // no wait, no printout
        QVERIFY(!rig.pointer.hourglass);
        QVERIFY(!rig.guard.running());
    }

    void aSecondCommandIsRefusedWhileOneWaits() {
        NvRig rig(InterfaceLan);
        bool clicked = false;
        rig.pump.onEvents = [&] {
            if (!clicked) {
                // Set before the clicks, so that a pump run by a nested command could not start
                // further ones.
                clicked = true;
                rig.click(true);
                rig.click(false);
            }
        };
        rig.click(false);

        // Only the first command's open, frame, printout and close reach the link.
        QCOMPARE(rig.selected().steps,
                 (QStringList{"open", "send", "ready", "send", "drain", "close"}));
        QCOMPARE(rig.selected().sends[1].bytes, NVBI_PRINTOUT);
        QCOMPARE(rig.pointer.hourglassCalls, 1);

        // Once it has ended, the other item runs.
        rig.pump.onEvents = nullptr;
        rig.click(true);
        // sends still holds the first command's frame and printout, so the second command's are at
        // indexes 2 and 3.
        QCOMPARE(rig.selected().sends.size(), 4);
        QCOMPARE(rig.selected().sends[3].bytes, NVUSER_PRINTOUT);
    }

    void aLoadAndAClearRunOneAtATime_data() {
        QTest::addColumn<bool>("loadFirst");
        QTest::newRow("NV clear tried while a load waits") << true;
        QTest::newRow("load tried while an NV clear waits") << false;
    }
    void aLoadAndAClearRunOneAtATime() {
        QFETCH(bool, loadFirst);
        NvRig rig(InterfaceLan);
        QTemporaryFile firmware;
        QVERIFY(firmware.open());
        firmware.write("S1\r\n");
        // Closing writes the bytes out for the load to read; the file itself stays on disk until
        // firmware is destroyed.
        firmware.close();
        rig.shared.State.FirmwarePath = firmware.fileName();
        const auto load = [&] { rig.sequence.start(rig.view.start()); };
        const auto clear = [&] { rig.click(false); };
        QStringList before, after;
        bool tried = false;
        rig.pump.onEvents = [&] {
            if (tried)
                return;
            tried = true;
            // Copies of the step list taken on either side of the second command, within the first
            // one's wait, so any step it added would show as a difference.
            before = rig.selected().steps;
            loadFirst ? clear() : load();
            after = rig.selected().steps;
        };
        loadFirst ? load() : clear();

        // The second command neither touches the link nor the pointer.
        QCOMPARE(before, (QStringList{"open", "send"}));
        QCOMPARE(after, before);
        QCOMPARE(rig.pointer.hourglassCalls, 1);
        QVERIFY(!rig.guard.running());
    }
};

// Creates no application object: the waits here run on the fake clock and pump, not on a Qt event
// loop.
QTEST_APPLESS_MAIN(TestNvClear)
#include "tst_nv_clear.moc"
