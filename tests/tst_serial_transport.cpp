// The serial link on a scriptable port and the fake clock: the DSR wait, the per-byte drain
// wait, the failure flag, the open, readiness and close steps through the link core, the reply
// operations and the line settings handed to the port.
#include "ClockRig.h"
#include "FakeClock.h"
#include "FakeEventPump.h"
#include "FakeMessages.h"
#include "FakeSerialPort.h"
#include "core/LinkCore.h"
#include "transports/SerialTransport.h"

#include <QTest>

namespace {
struct SerialRig : ClockRig {
    SerialRig() {
        link.setTransport(InterfaceSerial, &serial);
        link.setReplyOperations(&serial);
    }
    FakeSerialPort port{clock};
    SerialTransport serial{shared, pacer, port};
    LinkCore link{shared, messages};
};
} // namespace

class TestSerialTransport : public QObject {
    Q_OBJECT
private slots:
    void comPrint_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("dsrAtMs"); // 0: up at entry, -1: never
        QTest::addColumn<int>("drainMs"); // -1: the queue never drains
        QTest::addColumn<bool>("flagOnEntry");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QList<int>>("writtenAtMs");
        QTest::addColumn<bool>("flagAfter");
        QTest::addColumn<int>("elapsedMs");
        const QByteArray esc_z("\x1b\x5a", 2);
        QTest::newRow("DSR up at entry")
            << "1B5A" << 0 << 0 << false << esc_z << QList<int>{0, 0} << false << 0;
        QTest::newRow("DSR rising at 400 ms")
            << "1B5A" << 400 << 0 << false << esc_z << QList<int>{400, 400} << false << 400;
        QTest::newRow("DSR down for the whole second")
            << "1B5A" << -1 << 0 << false << QByteArray() << QList<int>{} << true << 1000;
        QTest::newRow("each byte waits for its own drain")
            << "1B5A" << 0 << 3 << false << esc_z << QList<int>{0, 3} << false << 6;
        QTest::newRow("queue never drains: 5000 ms, no second byte")
            << "1B5A" << 0 << -1 << false << QByteArray("\x1b") << QList<int>{0} << true << 5000;
        QTest::newRow("odd length drops the last digit")
            << "1B5A0" << 0 << 0 << false << esc_z << QList<int>{0, 0} << false << 0;
        QTest::newRow("one character writes nothing")
            << "1" << 0 << 0 << false << QByteArray() << QList<int>{} << false << 0;
        QTest::newRow("one character still waits for DSR")
            << "1" << -1 << 0 << false << QByteArray() << QList<int>{} << true << 1000;
        QTest::newRow("ErrFlag on entry, DSR up: nothing, no wait")
            << "1B5A" << 0 << 0 << true << QByteArray() << QList<int>{} << true << 0;
        QTest::newRow("ErrFlag on entry, DSR down: the DSR wait, then nothing")
            << "1B5A" << -1 << 0 << true << QByteArray() << QList<int>{} << true << 1000;
        QTest::newRow("empty payload, DSR down")
            << "" << -1 << 0 << false << QByteArray() << QList<int>{} << false << 0;
        QTest::newRow("empty payload keeps a set flag")
            << "" << -1 << 0 << true << QByteArray() << QList<int>{} << true << 0;
    }
    void comPrint() {
        QFETCH(QString, payload);
        QFETCH(int, dsrAtMs);
        QFETCH(int, drainMs);
        QFETCH(bool, flagOnEntry);
        QFETCH(QByteArray, wire);
        QFETCH(QList<int>, writtenAtMs);
        QFETCH(bool, flagAfter);
        QFETCH(int, elapsedMs);
        SerialRig rig;
        QVERIFY(rig.port.open());
        rig.port.dsrAsserted = dsrAtMs == 0;
        if (dsrAtMs > 0)
            rig.clock.after(dsrAtMs, [&] { rig.port.dsrAsserted = true; });
        rig.port.drainMs = drainMs;
        rig.shared.State.ErrFlag = flagOnEntry ? FlagSet : FlagClear;

        rig.serial.COMPrint(payload);

        QCOMPARE(rig.port.wire(), wire);
        QList<int> at;
        for (const auto& w : rig.port.writes)
            at << rig.ms(w.at);
        QCOMPARE(at, writtenAtMs);
        QCOMPARE(isSet(rig.shared.State.ErrFlag), flagAfter);
        QCOMPARE(rig.elapsedMs(), elapsedMs);
        QCOMPARE(rig.pump.pendingPumps, 1); // once at the end; the polls never pump
        if (payload.isEmpty())
            QCOMPARE(rig.port.dsrReads, 0);
    }

    void sendEndsWhenThePortFails_data() {
        QTest::addColumn<bool>("vanishAfterFirstByte");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("the port refuses the write") << false << QByteArray();
        QTest::newRow("the port vanishes after a byte") << true << QByteArray("\x1b");
    }
    void sendEndsWhenThePortFails() {
        QFETCH(bool, vanishAfterFirstByte);
        QFETCH(QByteArray, wire);
        SerialRig rig;
        QVERIFY(rig.port.open());
        if (vanishAfterFirstByte)
            rig.port.onWrite = [&](const QByteArray&) { rig.port.gone = true; };
        else
            rig.port.failWrites = 1;
        rig.serial.COMPrint("1B5A");
        QCOMPARE(rig.port.wire(), wire);
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.elapsedMs(), 0); // no 5000 ms drain wait on a port that is gone
    }

    void openStep_data() {
        QTest::addColumn<bool>("dsr");
        QTest::addColumn<bool>("portFails");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("steps");
        const QStringList full{"select 2", "open", "discard received", "discard to send"};
        QTest::newRow("DSR up") << true << false << true << QStringList{} << full;
        QTest::newRow("DSR down: code 01, the port stays open")
            << false << false << true
            << QStringList{"Failed the port open or communication.  Code=01"} << full;
        QTest::newRow("port absent or in use: code 00")
            << true << true << false
            << QStringList{"Failed the port open or communication.  Code=00"}
            << QStringList{"select 2", "open"};
    }
    void openStep() {
        QFETCH(bool, dsr);
        QFETCH(bool, portFails);
        QFETCH(bool, opened);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, steps);
        SerialRig rig;
        rig.shared.Setting.COMPort = 2;
        rig.port.dsrAsserted = dsr;
        rig.port.failOpens = portFails ? 1 : 0;
        rig.port.received = "stale";

        QCOMPARE(rig.link.Open_Port(), messages.isEmpty());
        QCOMPARE(rig.messages.texts(), messages);
        QCOMPARE(rig.port.log, steps);
        QCOMPARE(rig.port.isOpen(), opened);

        rig.link.Close_Port();
        QVERIFY(!rig.port.isOpen());
        if (opened)
            QCOMPARE(rig.port.log.mid(steps.size()),
                     (QStringList{"discard received", "discard to send", "close"}));
    }

    void readinessFollowsDsr() {
        SerialRig rig;
        QVERIFY(rig.link.Open_Port());
        QVERIFY(rig.link.Check_Ready());
        rig.port.dsrAsserted = false;
        QVERIFY(!rig.link.Check_Ready());
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        rig.port.dsrAsserted = true;
        QVERIFY(rig.link.Check_Ready());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void closingAClosedPortIsHarmless() {
        SerialRig rig;
        rig.link.Close_Port(); // start-up closes once with nothing open
        QVERIFY(rig.port.log.isEmpty());
        QVERIFY(rig.link.Open_Port());
        rig.link.Close_Port();
        rig.link.Close_Port();
        QCOMPARE(rig.port.log.count("close"), 1);
    }

    void replyOperations() {
        SerialRig rig;
        QVERIFY(rig.link.Open_Port());
        ReplyOperations* replies = rig.link.replyOperations();
        QCOMPARE(replies->countWaiting(), 0);
        rig.port.received = QByteArray("A\x00z", 3);
        QCOMPARE(replies->countWaiting(), 3);
        QCOMPARE(replies->readWaiting(), QByteArray("A\x00z", 3));
        QCOMPARE(replies->countWaiting(), 0);
        rig.port.received = "AB";
        replies->discardWaiting();
        QCOMPARE(replies->countWaiting(), 0);
    }

    void lineSettingsReachThePort_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("text");
        QTest::newRow("defaults") << 192 << 0 << 8 << "19200,N,8,1";
        QTest::newRow("9600 even 7") << 96 << 2 << 7 << "9600,E,7,1";
        QTest::newRow("six-digit baud") << 1152 << 2 << 7 << "115200,E,7,1";
        QTest::newRow("2400 odd") << 24 << 1 << 8 << "2400,O,8,1";
        QTest::newRow("14400") << 144 << 0 << 8 << "14400,N,8,1";
    }
    void lineSettingsReachThePort() {
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, bits);
        QFETCH(QString, text);
        SerialRig rig;
        rig.shared.Setting.COMBaud = static_cast<int16_t>(baud);
        rig.shared.Setting.COMParity = static_cast<uint8_t>(parity);
        rig.shared.Setting.COMBitLen = static_cast<uint8_t>(bits);
        rig.serial.applyLineSettings();
        QCOMPARE(rig.port.lineSettings, text);
    }
};

QTEST_APPLESS_MAIN(TestSerialTransport)
#include "tst_serial_transport.moc"
