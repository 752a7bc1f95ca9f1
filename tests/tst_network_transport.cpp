// The LAN link on a scriptable socket and the fake clock (one block per payload, the failure
// flag, the open with code 100 and its 2000 ms wait, the socket error message, the limit on a
// printer that stops taking bytes, the load time that waits for the last byte), and the USB
// placeholder, down to a whole START over it.
#include "ClockRig.h"
#include "FakeClock.h"
#include "FakeEventPump.h"
#include "FakeLoadView.h"
#include "FakeMessages.h"
#include "FakePointer.h"
#include "FakeSocket.h"
#include "LinkRig.h"
#include "commands/PrinterCommands.h"
#include "core/HexPayload.h"
#include "core/LinkCore.h"
#include "transports/NetworkTransport.h"
#include "transports/UsbTransport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct LanRig : ClockRig {
    LanRig() {
        shared.Setting.Interface = InterfaceLan;
        shared.Setting.LANPrnIP = {10, 0, 0, 5};
        shared.Setting.LANSendPort = 9100;
        link.setTransport(InterfaceLan, &lan);
        link.setTransport(InterfaceUsb, &usb);
    }
    FakeSocket socket{clock};
    NetworkTransport lan{shared, pacer, socket, messages};
    UsbTransport usb{pacer};
    LinkCore link{shared, messages};
};

// The LAN link to a printer that takes `perPump` unsent bytes at each event pump (-1: all of
// them), at most once every `everyMs`, until it stops once `stopAfter` blocks have been sent
// (-1: never): for `pauseMs`, or for good (-1). The clock moves only in waits, so that times
// add up exactly.
struct SlowPrinterRig : LanRig {
    SlowPrinterRig(int perPump, int stopAfter, int pauseMs = -1, int everyMs = 0) {
        clock.setTick(0);
        socket.holdSent = true;
        pump.onEvents = [=, this] {
            const int now = elapsedMs();
            if (stopAfter >= 0 && socket.blocks.size() > stopAfter) {
                if (stoppedAtMs < 0)
                    stoppedAtMs = now;
                if (pauseMs < 0 || now - stoppedAtMs < pauseMs)
                    return;
            }
            if (now - lastTakenMs < everyMs)
                return;
            lastTakenMs = now;
            socket.unsent = perPump < 0 ? 0 : qMax<qint64>(0, socket.unsent - perPump);
        };
    }
    int stoppedAtMs = -1;
    int lastTakenMs = 0;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}
} // namespace

class TestNetworkTransport : public QObject {
    Q_OBJECT
private slots:
    void lanPrint_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("flagOnEntry");
        QTest::addColumn<QByteArray>("block"); // empty: nothing sent
        QTest::addColumn<bool>("flagAfter");
        QTest::addColumn<int>("pumps");
        QTest::addColumn<int>("elapsedMs");
        const QByteArray esc_z("\x1b\x5a", 2);
        QTest::newRow("one block, a pump, 10 ms")
            << "1B5A" << true << false << false << esc_z << false << 1 << 10;
        QTest::newRow("odd length drops the last digit")
            << "1B5A0" << true << false << false << esc_z << false << 1 << 10;
        QTest::newRow("empty: no pump, no wait")
            << "" << true << false << false << QByteArray() << false << 0 << 0;
        QTest::newRow("one character: no pump, no wait")
            << "1" << true << false << false << QByteArray() << false << 0 << 0;
        QTest::newRow("not connected")
            << "1B5A" << false << false << false << QByteArray() << true << 0 << 0;
        QTest::newRow("the socket refuses the block")
            << "1B5A" << true << true << false << QByteArray() << true << 0 << 0;
        QTest::newRow("ErrFlag on entry, connected: still sends")
            << "1B5A" << true << false << true << esc_z << true << 1 << 10;
    }
    void lanPrint() {
        QFETCH(QString, payload);
        QFETCH(bool, connected);
        QFETCH(bool, refuse);
        QFETCH(bool, flagOnEntry);
        QFETCH(QByteArray, block);
        QFETCH(bool, flagAfter);
        QFETCH(int, pumps);
        QFETCH(int, elapsedMs);
        LanRig rig;
        rig.socket.connected = connected;
        rig.socket.refuseSends = refuse;
        rig.shared.State.ErrFlag = flagOnEntry ? FlagSet : FlagClear;

        rig.lan.LANPrint(decodePairs(payload));

        QCOMPARE(rig.socket.blocks.size(), block.isEmpty() ? 0 : 1);
        if (!block.isEmpty())
            QCOMPARE(rig.socket.blocks[0].bytes, block);
        QCOMPARE(isSet(rig.shared.State.ErrFlag), flagAfter);
        QCOMPARE(rig.pump.pendingPumps, pumps);
        QCOMPARE(rig.elapsedMs(), elapsedMs);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // Blocks of 100 bytes, one each 10 ms for at most 70 s after a 2000 ms open.
    void aPrinterThatStopsTakingBytesFailsTheLink_data() {
        QTest::addColumn<int>("perPump");
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("everyMs");
        QTest::addColumn<int>("failAtMs"); // after the first block; -1: never fails
        QTest::newRow("takes every block") << -1 << -1 << -1 << 0 << -1;
        QTest::newRow("takes less than it is sent, but steadily") << 30 << -1 << -1 << 0 << -1;
        // A 4 KiB window read at 640 bytes/s reopens in steps 6.4 s apart.
        QTest::newRow("takes its window in bursts 6.4 s apart") << 4096 << -1 << -1 << 6400 << -1;
        QTest::newRow("pauses 30 s after 20 blocks (a flash erase)")
            << -1 << 20 << 30000 << 0 << -1;
        QTest::newRow("pauses 59.9 s after 20 blocks") << -1 << 20 << 59900 << 0 << -1;
        QTest::newRow("takes nothing") << 0 << 0 << -1 << 0 << 60000;
        QTest::newRow("stops after 20 blocks") << -1 << 20 << -1 << 0 << 60200;
        QTest::newRow("slow, then stops after 20 blocks") << 30 << 20 << -1 << 0 << 60200;
    }
    void aPrinterThatStopsTakingBytesFailsTheLink() {
        QFETCH(int, perPump);
        QFETCH(int, stopAfter);
        QFETCH(int, pauseMs);
        QFETCH(int, everyMs);
        QFETCH(int, failAtMs);
        SlowPrinterRig rig(perPump, stopAfter, pauseMs, everyMs);
        QVERIFY(rig.link.Open_Port());
        const int start = rig.elapsedMs();
        const QByteArray block(100, 'A');
        int sent = 0;
        while (sent < 7000 && !isSet(rig.shared.State.ErrFlag)) {
            rig.link.sendDispatch(block);
            ++sent;
        }
        QCOMPARE(isSet(rig.shared.State.ErrFlag) ? rig.elapsedMs() - start : -1, failAtMs);
        // Every block goes out 10 ms after the last: a printer that keeps up is not held back.
        QCOMPARE(rig.socket.blocks.size(), sent);
        QCOMPARE(rig.elapsedMs() - start, 10 * sent);
        QVERIFY(rig.messages.shown.isEmpty());
        if (failAtMs < 0)
            return;
        // The limit was reached already: the wait for the last byte fails at once (its poll
        // reads twice, a millisecond apart).
        rig.shared.State.ErrFlag = FlagClear;
        const int drainStart = rig.elapsedMs();
        rig.link.drainPort();
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QVERIFY(rig.elapsedMs() - drainStart <= 2);
    }

    // What is left unsent after the last block: 1000 bytes, which the printer takes 100 at a
    // time, once per pump (the wait polls each millisecond); or it stops with some left.
    void drainWaitsForTheLastByte_data() {
        QTest::addColumn<qint64>("stopsWith"); // bytes left when the printer stops; 0: never
        QTest::addColumn<int>("doneAtMs");
        QTest::addColumn<bool>("fails");
        QTest::newRow("taken to the last byte") << qint64(0) << 10 << false;
        QTest::newRow("stops with 300 left, 7 ms in") << qint64(300) << 7 + 60000 << true;
        // The limit counts from the block's send, 10 ms before the wait began.
        QTest::newRow("never takes any") << qint64(1000) << 60000 - 10 << true;
    }
    void drainWaitsForTheLastByte() {
        QFETCH(qint64, stopsWith);
        QFETCH(int, doneAtMs);
        QFETCH(bool, fails);
        LanRig rig;
        rig.clock.setTick(0);
        rig.socket.holdSent = true;
        QVERIFY(rig.link.Open_Port());
        rig.link.sendDispatch(QByteArray(1000, 'A'));
        rig.pump.onEvents = [&] {
            if (rig.socket.unsent > stopsWith)
                rig.socket.unsent -= 100;
        };
        const int start = rig.elapsedMs();

        rig.link.drainPort();

        // The poll's last readings may add 2 ms.
        const int late = rig.elapsedMs() - start - doneAtMs;
        QVERIFY2(late >= 0 && late <= 2, qPrintable(QString::number(late)));
        QCOMPARE(isSet(rig.shared.State.ErrFlag), fails);
        QCOMPARE(rig.socket.unsent, stopsWith);
        QVERIFY(rig.messages.shown.isEmpty());
        // The count is what the printer acknowledged, also once the link is closed.
        QCOMPARE(rig.link.confirmedBytes(), 1000 - stopsWith);
        rig.link.Close_Port();
        QCOMPARE(rig.link.confirmedBytes(), 1000 - stopsWith);
    }

    // The printer acknowledges bytes and closes the connection within the same poll: what it
    // acknowledged counts, and only that.
    void aPrinterThatClosesCountsWhatItTook_data() {
        QTest::addColumn<qint64>("leftAtClose");
        QTest::newRow("takes the last byte and closes") << qint64(0);
        QTest::newRow("takes some and closes with 300 left") << qint64(300);
    }
    void aPrinterThatClosesCountsWhatItTook() {
        QFETCH(qint64, leftAtClose);
        LanRig rig;
        rig.clock.setTick(0);
        rig.socket.holdSent = true;
        QVERIFY(rig.link.Open_Port());
        rig.link.sendDispatch(QByteArray(1000, 'A'));
        rig.pump.onEvents = [&] {
            rig.socket.unsent = leftAtClose;
            rig.socket.connected = false;
        };

        rig.link.drainPort();

        QCOMPARE(isSet(rig.shared.State.ErrFlag), leftAtClose > 0);
        QCOMPARE(rig.link.confirmedBytes(), 1000 - leftAtClose);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // Three lines; the printer takes the last line's bytes one a pump, or stops before it.
    void theLoadTimeWaitsForTheLastByte_data() {
        QTest::addColumn<bool>("takesTheLastLine");
        QTest::newRow("the printer takes every byte") << true;
        QTest::newRow("the printer stops before the last line") << false;
    }
    void theLoadTimeWaitsForTheLastByte() {
        QFETCH(bool, takesTheLastLine);
        QTemporaryDir dir;
        const QString path = dir.filePath("fw.hex");
        writeFile(path, "S00600004844521B\r\nS5030003F9\r\nS9030000FC\r\n");
        const int blocksBeforeLast = 2 + 2; // CR, LP and two lines
        SlowPrinterRig rig(-1, blocksBeforeLast);
        FakePointer pointer;
        FakeLoadView view(&rig.clock);
        view.origin = rig.origin;
        PrinterCommands commands(rig.shared, rig.pacer, rig.link, rig.messages, pointer, view,
                                 &view);
        LoadSequence& sequence = commands.sequence();
        rig.link.setTransport(InterfaceLan, &rig.lan);
        rig.shared.State.FirmwarePath = path;
        rig.shared.State.BlockSize = 110;
        int lastTakenAtMs = -1;
        const auto takeAll = rig.pump.onEvents;
        rig.pump.onEvents = [&] {
            takeAll();
            if (takesTheLastLine && rig.socket.blocks.size() > blocksBeforeLast &&
                rig.socket.unsent > 0 && --rig.socket.unsent == 0)
                lastTakenAtMs = rig.elapsedMs();
        };

        sequence.start(view.start());

        QCOMPARE(rig.socket.blocks.size(), 5);
        const QString timeEvent = view.events.filter("time=Time:").value(0);
        if (takesTheLastLine) {
            QVERIFY(rig.messages.shown.isEmpty());
            QCOMPARE(rig.socket.unsent, 0);
            QCOMPARE(timeEvent, QString("time=Time:  0m 1sec.@%1").arg(lastTakenAtMs));
        } else {
            QCOMPARE(rig.messages.texts(), QStringList{"Failed the firmware loading."});
            QCOMPARE(timeEvent, QString());
            const int failedAfterMs =
                qRound((rig.messages.shown[0].at - rig.socket.blocks.last().at) * 1000);
            QVERIFY2(failedAfterMs >= 60000 && failedAfterMs <= 60002,
                     qPrintable(QString::number(failedAfterMs)));
        }
    }

    void openConnectsAndWaits() {
        LanRig rig;
        QVERIFY(rig.link.Open_Port());
        QCOMPARE(rig.elapsedMs(), 2000);
        QCOMPARE(rig.socket.log, QStringList{"connect 10.0.0.5:9100"});
        QVERIFY(rig.messages.shown.isEmpty());
        rig.link.Close_Port();
        rig.link.Close_Port(); // close in any state
        QCOMPARE(rig.socket.log.mid(1), (QStringList{"close", "close"}));
        QVERIFY(!rig.socket.isConnected());
    }

    void aRefusedRequestGivesCode64() {
        LanRig rig;
        rig.socket.throwOnConnect = true;
        QVERIFY(!rig.link.Open_Port());
        QCOMPARE(rig.messages.texts(),
                 QStringList{"Failed the port open or communication.  Code=64"});
        QCOMPARE(rig.elapsedMs(), 0);
    }

    void anErrorInTheOpenWaitIsShownAndTheOpenSucceeds() {
        LanRig rig;
        rig.socket.connectSucceeds = false;
        rig.pump.onEvents = [&] {
            if (rig.messages.shown.isEmpty())
                rig.socket.raiseError(0, "Connection refused");
        };
        QVERIFY(rig.link.Open_Port());
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.messages.shown.size(), 1);
        const ShownMessage& m = rig.messages.shown[0];
        QCOMPARE(m.text, QString("LAN Port ERROR!!  Number= 0\r\nConnection refused"));
        QCOMPARE(m.title, QString("LAN Port Error!"));
        QCOMPARE(m.icon, MessageIcon::None);
        QCOMPARE(m.buttons, MessageButtons::Ok);

        rig.link.sendDispatch(decodePairs("1B5A"));
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QVERIFY(rig.socket.blocks.isEmpty());
    }

    void errorMessageText_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("not negative: one space")
            << 10061 << "LAN Port ERROR!!  Number= 10061\r\nsomething went wrong";
        QTest::newRow("negative: the minus sign")
            << -1 << "LAN Port ERROR!!  Number=-1\r\nsomething went wrong";
    }
    void errorMessageText() {
        QFETCH(int, number);
        QFETCH(QString, text);
        LanRig rig;
        rig.socket.raiseError(number, "something went wrong");
        QCOMPARE(rig.messages.texts(), QStringList{text});
        QVERIFY(isSet(rig.shared.State.ErrFlag));
    }

    void usbSucceedsAndSendsNothing_data() {
        QTest::addColumn<bool>("flagOnEntry");
        QTest::newRow("flag clear") << false;
        QTest::newRow("flag set") << true;
    }
    void usbSucceedsAndSendsNothing() {
        QFETCH(bool, flagOnEntry);
        LanRig rig;
        rig.shared.Setting.Interface = InterfaceUsb;
        QVERIFY(rig.link.Open_Port());
        QVERIFY(rig.link.Check_Ready());
        rig.shared.State.ErrFlag = flagOnEntry ? FlagSet : FlagClear;
        rig.link.sendDispatch(decodePairs("1B5A"));
        QCOMPARE(isSet(rig.shared.State.ErrFlag), flagOnEntry);
        QCOMPARE(rig.pump.pendingPumps, 1);
        rig.link.Close_Port();
        QVERIFY(rig.socket.log.isEmpty());
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(rig.elapsedMs(), 0);
    }

    void startOverUsbRunsToTheEnd() {
        QTemporaryDir dir;
        const QString path = dir.filePath("fw.hex");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("S00600004844521B\r\nS9030000FC\r\n");
        file.close();
        LinkRig rig;
        UsbTransport usb(rig.pacer);
        rig.link.setTransport(InterfaceUsb, &usb);
        rig.shared.Setting.Interface = InterfaceUsb;
        rig.shared.State.FirmwarePath = path;
        rig.shared.State.BlockSize = 110;

        rig.sequence.start(rig.view.start());

        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(rig.transport.sends.isEmpty());
        QVERIFY(rig.view.loadTime.startsWith("Time:"));
        QVERIFY(rig.view.startEnabled);
        // CR's 5000 ms, LP's 3000 ms, 2000 ms before the lines, 3000 ms after, 1000 ms after
        // the load time: the pauses are all there.
        QVERIFY(rig.ms(rig.clock.now()) >= 14000);
    }
};

QTEST_APPLESS_MAIN(TestNetworkTransport)
#include "tst_network_transport.moc"
