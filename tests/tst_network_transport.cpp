// The LAN link on a scriptable socket and the fake clock (one block per payload, the failure
// flag, the open with code 100 and its 2000 ms wait, the socket error message), and the USB
// placeholder, down to a whole START over it.
#include "ClockRig.h"
#include "FakeClock.h"
#include "FakeEventPump.h"
#include "FakeMessages.h"
#include "FakeSocket.h"
#include "LinkRig.h"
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

        rig.lan.LANPrint(payload);

        QCOMPARE(rig.socket.blocks.size(), block.isEmpty() ? 0 : 1);
        if (!block.isEmpty())
            QCOMPARE(rig.socket.blocks[0].bytes, block);
        QCOMPARE(isSet(rig.shared.State.ErrFlag), flagAfter);
        QCOMPARE(rig.pump.pendingPumps, pumps);
        QCOMPARE(rig.elapsedMs(), elapsedMs);
        QVERIFY(rig.messages.shown.isEmpty());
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

        rig.link.sendDispatch("1B5A");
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
        rig.link.sendDispatch("1B5A");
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

        rig.sequence.CmdStart_Click();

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
