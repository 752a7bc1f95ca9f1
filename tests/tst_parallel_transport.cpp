// The parallel link on scriptable registers and a scriptable device file, on the fake clock:
// the strobe handshake and its status polls, device mode, the open codes, readiness, close,
// and the port-to-address and port-to-device-name mapping.
#include "ClockRig.h"
#include "FakeClock.h"
#include "FakeEventPump.h"
#include "FakeMessages.h"
#include "FakeParallelDevice.h"
#include "FakePortIo.h"
#include "FakeTransport.h"
#include "core/HexPayload.h"
#include "core/LinkCore.h"
#include "transports/ParallelTransport.h"
#include "transports/WinIo.h"

#include <QTest>

namespace {
struct ParallelRig : ClockRig {
    explicit ParallelRig(bool deviceMode = false) {
        shared.Setting.Interface = InterfaceParallel;
        shared.Setting.LPTBase = 0x378;
        shared.Setting.VirtualLPT = deviceMode ? FlagSet : FlagClear;
        link.setTransport(InterfaceParallel, &parallel);
    }
    FakePortIo io{clock};
    FakeParallelDevice device{clock};
    ParallelTransport parallel{shared, pacer, io, device};
    LinkCore link{shared, messages};
};

const QString OpenFailed = "Failed the port open or communication.  Code=";
} // namespace

class TestParallelTransport : public QObject {
    Q_OBJECT
private slots:
    void registerMode_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("status");    // raw status register
        QTest::addColumn<int>("busyAfter"); // strobes after which it reads 58h; -1: never
        QTest::addColumn<bool>("flagOnEntry");
        QTest::addColumn<QByteArray>("strobed");
        QTest::addColumn<bool>("flagAfter");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("lastStatus");
        QTest::addColumn<int>("confirmed"); // bytes after which the printer turned ready again
        const QByteArray esc_z("\x1b\x5a", 2);
        QTest::newRow("D8h at every read")
            << "1B5A" << 0xD8 << -1 << false << esc_z << false << 0 << 0xD8 << 2;
        QTest::newRow("bits 0-2 are masked off")
            << "1B5A" << 0xDF << -1 << false << esc_z << false << 0 << 0xD8 << 2;
        QTest::newRow("busy (58h) for the whole first second")
            << "1B5A" << 0x58 << -1 << false << QByteArray() << true << 1000 << 0x58 << 0;
        QTest::newRow("takes one byte, then stays busy")
            << "1B5A" << 0xD8 << 1 << false << QByteArray("\x1b") << true << 5000 << 0x58 << 0;
        QTest::newRow("status 0 is never ready")
            << "1B5A" << 0x00 << -1 << false << QByteArray() << true << 1000 << 0x00 << 0;
        QTest::newRow("odd length drops the last digit")
            << "1B5A0" << 0xD8 << -1 << false << esc_z << false << 0 << 0xD8 << 2;
        QTest::newRow("ErrFlag on entry: still writes")
            << "1B5A" << 0xD8 << -1 << true << esc_z << true << 0 << 0xD8 << 2;
    }
    void registerMode() {
        QFETCH(QString, payload);
        QFETCH(int, status);
        QFETCH(int, busyAfter);
        QFETCH(bool, flagOnEntry);
        QFETCH(QByteArray, strobed);
        QFETCH(bool, flagAfter);
        QFETCH(int, elapsedMs);
        QFETCH(int, lastStatus);
        QFETCH(int, confirmed);
        ParallelRig rig;
        Init_Port_IO(rig.io, 0x378);
        rig.io.status = static_cast<uint8_t>(status);
        int strobes = 0;
        rig.io.onStrobe = [&](uint8_t) -> uint8_t {
            return ++strobes == busyAfter ? 0x58 : rig.io.status;
        };
        rig.shared.State.ErrFlag = flagOnEntry ? FlagSet : FlagClear;

        rig.parallel.LPTPrint(decodePairs(payload));

        QCOMPARE(rig.io.strobed, strobed);
        QCOMPARE(isSet(rig.shared.State.ErrFlag), flagAfter);
        QCOMPARE(rig.elapsedMs(), elapsedMs);
        QCOMPARE(rig.shared.State.LastStatus, lastStatus);
        QCOMPARE(rig.pump.pendingPumps, 1);
        QCOMPARE(rig.parallel.confirmedBytes(), confirmed);
    }

    void emptyPayloadTouchesNothing_data() {
        QTest::addColumn<bool>("deviceMode");
        QTest::newRow("registers") << false;
        QTest::newRow("device") << true;
    }
    void emptyPayloadTouchesNothing() {
        QFETCH(bool, deviceMode);
        ParallelRig rig(deviceMode);
        QVERIFY(rig.link.Open_Port());
        const int readsAfterOpen = rig.io.readAddresses.size();
        rig.parallel.LPTPrint(decodePairs(""));
        QVERIFY(rig.io.writes.isEmpty());
        QCOMPARE(rig.io.readAddresses.size(), readsAfterOpen);
        QVERIFY(rig.device.bytes.isEmpty());
        QCOMPARE(rig.pump.pendingPumps, 1);
    }

    void portThreeUsesItsRegistersAndDevice() {
        QCOMPARE(lptBase(1), int16_t(0x378));
        QCOMPARE(lptBase(2), int16_t(0x278));
        QCOMPARE(lptBase(3), int16_t(0x3BC));

        ParallelRig rig;
        rig.shared.Setting.LPTPort = 3;
        rig.shared.Setting.LPTBase = lptBase(3);
        QVERIFY(rig.link.Open_Port());
        rig.parallel.LPTPrint(decodePairs("41"));
        QCOMPARE(rig.io.writes.size(), 3);
        const QList<QPair<int, int>> expected{{0x3BC, 0x41}, {0x3BE, 0xCD}, {0x3BE, 0xCC}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(int(rig.io.writes[i].address), expected[i].first);
            QCOMPARE(int(rig.io.writes[i].value), expected[i].second);
        }
        for (const uint16_t address : rig.io.readAddresses)
            QCOMPARE(int(address), 0x3BD);

        ParallelRig device(true);
        device.shared.Setting.LPTPort = 3;
        QVERIFY(device.link.Open_Port());
        QCOMPARE(device.device.opened, QStringList{"LPT3:"});
    }

    void registerOpen_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("lastStatus");
        QTest::newRow("ready") << 0xD8 << true << QStringList{} << 0xD8;
        QTest::newRow("status 78h") << 0x78 << true << QStringList{OpenFailed + "78"} << 0x78;
        QTest::newRow("busy, low bits set")
            << 0x5F << true << QStringList{OpenFailed + "58"} << 0x58;
        QTest::newRow("port access unavailable reads 0")
            << 0xD8 << false << QStringList{OpenFailed + "00"} << 0x00;
    }
    void registerOpen() {
        QFETCH(int, status);
        QFETCH(bool, available);
        QFETCH(QStringList, messages);
        QFETCH(int, lastStatus);
        ParallelRig rig;
        rig.io.status = static_cast<uint8_t>(status);
        rig.io.available = available;

        QCOMPARE(rig.link.Open_Port(), messages.isEmpty());
        QCOMPARE(rig.messages.texts(), messages);
        QCOMPARE(rig.shared.State.LastStatus, lastStatus);
        QCOMPARE(rig.io.initialisations, 1);
        QCOMPARE(rig.ms(rig.io.initialisedAt), 500); // even when the printer is ready
        QCOMPARE(rig.io.readAddresses, QList<uint16_t>{0x379});

        rig.link.Close_Port();
        QCOMPARE(rig.io.shutdowns, 1);
        QVERIFY(!rig.io.initialised);
    }

    void readiness_data() {
        QTest::addColumn<bool>("deviceMode");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ready");
        QTest::newRow("registers, D8h") << false << 0xD8 << true;
        QTest::newRow("registers, 58h") << false << 0x58 << false;
        QTest::newRow("device, never reads the status") << true << 0x00 << true;
    }
    void readiness() {
        QFETCH(bool, deviceMode);
        QFETCH(int, status);
        QFETCH(bool, ready);
        ParallelRig rig(deviceMode);
        QVERIFY(rig.link.Open_Port());
        rig.io.status = static_cast<uint8_t>(status);
        const int readsBefore = rig.io.readAddresses.size();
        QCOMPARE(rig.link.Check_Ready(), ready);
        QCOMPARE(rig.io.readAddresses.size() - readsBefore, deviceMode ? 0 : 1);
        if (!deviceMode)
            QCOMPARE(rig.shared.State.LastStatus, status);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void deviceMode_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("flagOnEntry");
        QTest::addColumn<int>("failWritesAfter");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("flagAfter");
        const QByteArray esc_z("\x1b\x5a", 2);
        QTest::newRow("one write per byte") << "1B5A" << false << -1 << esc_z << false;
        QTest::newRow("odd length drops the last digit")
            << "1B5A0" << false << -1 << esc_z << false;
        QTest::newRow("ErrFlag on entry: still writes") << "1B5A" << true << -1 << esc_z << true;
        QTest::newRow("a failed write ends the send")
            << "1B5A0D" << false << 1 << QByteArray("\x1b") << true;
    }
    void deviceMode() {
        QFETCH(QString, payload);
        QFETCH(bool, flagOnEntry);
        QFETCH(int, failWritesAfter);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, flagAfter);
        ParallelRig rig(true);
        QVERIFY(rig.link.Open_Port());
        rig.device.failWritesAfter = failWritesAfter;
        rig.shared.State.ErrFlag = flagOnEntry ? FlagSet : FlagClear;

        rig.parallel.LPTPrint(decodePairs(payload));

        QCOMPARE(rig.device.bytes, bytes);
        QCOMPARE(isSet(rig.shared.State.ErrFlag), flagAfter);
        QVERIFY(rig.io.readAddresses.isEmpty());
        QVERIFY(rig.io.writes.isEmpty());
        QCOMPARE(rig.elapsedMs(), 0);
        QCOMPARE(rig.pump.pendingPumps, 1);
        QCOMPARE(rig.parallel.confirmedBytes(), bytes.size());
    }

    void deviceOpenAndClose() {
        ParallelRig rig(true);
        rig.device.failOpens = 1;
        QVERIFY(!rig.link.Open_Port());
        QCOMPARE(rig.messages.texts(), QStringList{OpenFailed + "00"});
        QCOMPARE(rig.device.opened, QStringList{"LPT1:"});

        QVERIFY(rig.link.Open_Port());
        QVERIFY(rig.device.isOpen());
        QCOMPARE(rig.elapsedMs(), 0); // no settling wait in device mode
        rig.link.Close_Port();
        rig.link.Close_Port();
        QVERIFY(!rig.device.isOpen());
        QCOMPARE(rig.device.closes, 1);
        QCOMPARE(rig.io.initialisations + rig.io.shutdowns, 0);
    }

    void aFailedOpenOfAnyLinkClosesTheDeviceFile() {
        ParallelRig rig(true);
        QVERIFY(rig.link.Open_Port());
        FakeTransport serial(rig.shared, rig.clock);
        serial.openCode = 1;
        rig.link.setTransport(InterfaceSerial, &serial);
        rig.shared.Setting.Interface = InterfaceSerial;
        QVERIFY(!rig.link.Open_Port());
        QVERIFY(!rig.device.isOpen());
    }
};

QTEST_APPLESS_MAIN(TestParallelTransport)
#include "tst_parallel_transport.moc"
