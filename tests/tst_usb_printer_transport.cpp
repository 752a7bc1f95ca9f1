// The USB printer link on a scriptable usblp port and the fake clock, reached as the parallel
// link's device file and as the USB link on its own node: readiness from the status byte at
// open and before each line, why a node cannot be opened, one transfer per payload, and the
// wait for the last transfer with its no-progress limit.
#include "ClockRig.h"
#include "FakeParallelDevice.h"
#include "FakePortIo.h"
#include "FakeUsbPrinter.h"
#include "core/LinkCore.h"
#include "platform/UsbPrinterStatus.h"
#include "transports/ParallelTransport.h"
#include "transports/UsbPrinterTransport.h"

#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {
const QString UsbNode = "/dev/usb/lp0";

struct UsbRig : ClockRig {
    UsbRig() {
        shared.Setting.Interface = InterfaceParallel;
        shared.Setting.LPTPort = 1;
        shared.Setting.LPTBase = 0x378;
        shared.Setting.VirtualLPT = FlagSet;
        devices.setLpt(1, UsbNode);
        printer.usbPaths << UsbNode;
        link.setTransport(InterfaceParallel, &parallel);
    }
    FakePortIo io{clock};
    FakeParallelDevice lp{clock};
    FakeUsbPrinter printer{clock};
    DeviceMap devices;
    UsbPrinterTransport usb{shared, pacer, printer, [this] {
                                return devices.lptPath(lptDeviceName(shared.Setting.LPTPort));
                            }};
    ParallelTransport parallel{shared, pacer, io, lp, &devices, &usb};
    LinkCore link{shared, messages};
};

// The USB link on its own node, as the console selects it.
struct UsbLinkRig : ClockRig {
    UsbLinkRig() {
        shared.Setting.Interface = InterfaceUsb;
        devices.setUsbPrinter(UsbNode);
        printer.usbPaths << UsbNode;
        link.setTransport(InterfaceUsb, &usb);
    }
    FakeUsbPrinter printer{clock};
    DeviceMap devices;
    UsbPrinterTransport usb{shared, pacer, printer, [this] { return devices.usbPrinterPath(); }};
    LinkCore link{shared, messages};
};

const QString OpenFailed = "Failed the port open or communication.  Code=";
const QByteArray Line1 = "S0030000FC";
const QByteArray Line2 = "S1000000";

// Waits end on the reading after their event: at most a millisecond late.
bool withinAMillisecond(double seconds, int expectedMs) {
    const int ms = qRound(seconds * 1000);
    return ms >= expectedMs && ms <= expectedMs + 1;
}
} // namespace

class TestUsbPrinterTransport : public QObject {
    Q_OBJECT
private slots:
    void statusBits_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("words");
        QTest::newRow("selected, no error") << 0x18 << true << "";
        QTest::newRow("other bits ignored") << 0xDF << true << "";
        QTest::newRow("paper out") << 0x38 << false << "paper out";
        QTest::newRow("off line") << 0x08 << false << "off line";
        QTest::newRow("error") << 0x10 << false << "error";
        QTest::newRow("all three") << 0x20 << false << "paper out, off line, error";
        QTest::newRow("unreadable") << -1 << false << "status unreadable";
    }
    void statusBits() {
        QFETCH(int, status);
        QFETCH(bool, ready);
        QCOMPARE(usbPrinterReady(status), ready);
        QFETCH(QString, words);
        QCOMPARE(usbPrinterStateText(status), words);
    }

    void usblpNodes() {
        QVERIFY(isUsbPrinterNode(180, 0));
        QVERIFY(isUsbPrinterNode(180, 15));
        QVERIFY(!isUsbPrinterNode(180, 96)); // hiddev
        QVERIFY(!isUsbPrinterNode(6, 0));    // the parallel lp driver
    }

    // Before anything is sent, a printer that is not ready fails the open with its status
    // byte as the code and its state in words.
    void open_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("state");
        QTest::newRow("ready") << 0x18 << true << ""
                               << "";
        QTest::newRow("paper out") << 0x38 << false << OpenFailed + "38"
                                   << "paper out";
        QTest::newRow("off line") << 0x08 << false << OpenFailed + "08"
                                  << "off line";
    }
    void open() {
        QFETCH(int, status);
        UsbRig rig;
        rig.printer.statusByte = status;
        QFETCH(bool, opens);
        QCOMPARE(rig.link.Open_Port(), opens);
        QFETCH(QString, message);
        QCOMPARE(rig.messages.texts().join(""), message);
        QFETCH(QString, state);
        QCOMPARE(rig.link.printerState(), state);
        QCOMPARE(rig.printer.opened, QStringList{UsbNode});
        QVERIFY(rig.lp.opened.isEmpty());
        QVERIFY(rig.printer.transfers.isEmpty());
        QCOMPARE(rig.printer.isOpen(), status == 0x18);
    }

    // Why the node would not open, from its errno, over either link.
    void unopenableNodeFailsWithCode00_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("state");
        QTest::newRow("permission denied") << EACCES << "not in the lp group";
        QTest::newRow("no node") << ENOENT << "no such printer";
        QTest::newRow("node left by an unplugged printer") << ENODEV << "no such printer";
        QTest::newRow("anything else, in the system's words")
            << EBUSY << QString::fromLocal8Bit(std::strerror(EBUSY));
    }
    void unopenableNodeFailsWithCode00() {
        QFETCH(int, error);
        QFETCH(QString, state);
        UsbRig viaLpt;
        viaLpt.printer.openErrno = error;
        QVERIFY(!viaLpt.link.Open_Port());
        QCOMPARE(viaLpt.messages.texts(), QStringList{OpenFailed + "00"});
        QCOMPARE(viaLpt.link.printerState(), state);
        UsbLinkRig own;
        own.printer.openErrno = error;
        QVERIFY(!own.link.Open_Port());
        QCOMPARE(own.messages.texts(), QStringList{OpenFailed + "00"});
        QCOMPARE(own.link.printerState(), state);
        QCOMPARE(own.printer.opened, QStringList{UsbNode});
    }

    // The USB link writes its own node a payload per transfer; one given no node fails to open
    // and leaves saying why to its front end.
    void theUsbLinkDrivesItsOwnNode() {
        UsbLinkRig rig;
        QVERIFY(rig.link.Open_Port());
        rig.link.Send_Command("4350");
        rig.link.sendDispatch(Line1);
        rig.link.drainPort();
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.printer.transfers.size(), 2);
        QCOMPARE(rig.printer.transfers[1], Line1);
        QCOMPARE(rig.link.confirmedBytes(), 21 + Line1.size());
        rig.link.Close_Port();

        UsbLinkRig unnamed;
        unnamed.devices.setUsbPrinter({});
        QVERIFY(!unnamed.link.Open_Port());
        QCOMPARE(unnamed.messages.texts(), QStringList{OpenFailed + "00"});
        QCOMPARE(unnamed.link.printerState(), QString());
    }

    // One transfer per payload, the status read before each one; a device file that is no
    // USB printer is still written byte by byte.
    void onePayloadPerTransfer() {
        UsbRig rig;
        QVERIFY(rig.link.Open_Port());
        rig.link.Send_Command("4350");
        rig.link.sendDispatch(Line1);
        rig.link.sendDispatch(Line2);
        rig.link.drainPort();
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.printer.transfers.size(), 3);
        QCOMPARE(rig.printer.transfers[1], QByteArray("S0030000FC"));
        QCOMPARE(rig.printer.transfers[2], QByteArray("S1000000"));
        QCOMPARE(rig.printer.transfers[0].left(4), QByteArray("\x1b\x5a\x43\x50"));
        QCOMPARE(rig.printer.statusReads, 4); // the open, then one per payload
        QCOMPARE(rig.link.confirmedBytes(), rig.printer.bytes().size());
        QVERIFY(rig.lp.bytes.isEmpty());
        rig.link.Close_Port();
        QVERIFY(!rig.printer.cancelled);

        UsbRig plain;
        plain.printer.usbPaths.clear();
        QVERIFY(plain.link.Open_Port());
        plain.link.sendDispatch(Line2);
        QCOMPARE(plain.lp.bytes, QByteArray("S1000000"));
        QCOMPARE(plain.lp.times.size(), 8);
        QVERIFY(plain.printer.opened.isEmpty());
    }

    // A payload longer than the driver's largest transfer goes in as few transfers as it can,
    // each after the one before has completed.
    void longPayloadSplitsAtTheDriversLimit() {
        UsbRig rig;
        rig.printer.maxTransfer = 4;
        rig.printer.transferSeconds = 0.010;
        QVERIFY(rig.link.Open_Port());
        rig.link.sendDispatch(Line1);
        QCOMPARE(rig.printer.transfers, (QList<QByteArray>{"S003", "0000", "FC"}));
        QCOMPARE(rig.ms(rig.printer.times[1]) - rig.ms(rig.printer.times[0]), 10);
        QCOMPARE(rig.link.confirmedBytes(), 8); // the last transfer is still in flight
        rig.link.drainPort();
        QCOMPARE(rig.link.confirmedBytes(), 10);
    }

    // Mid-load a printer that is not ready is waited for up to a second, as on the parallel
    // port; then the line fails unsent.
    void notReadyMidLoad_data() {
        QTest::addColumn<int>("readyAfterMs"); // -1: never
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("elapsedMs");
        QTest::newRow("back after 400 ms") << 400 << true << 400;
        QTest::newRow("back after 999 ms") << 999 << true << 999;
        QTest::newRow("paper out for good") << -1 << false << 1000;
    }
    void notReadyMidLoad() {
        QFETCH(int, readyAfterMs);
        UsbRig rig;
        QVERIFY(rig.link.Open_Port());
        rig.link.sendDispatch(Line1);
        rig.link.drainPort();
        rig.printer.statusByte = 0x38;
        if (readyAfterMs >= 0)
            rig.clock.after(readyAfterMs, [&rig] { rig.printer.statusByte = 0x18; });
        const double start = rig.clock.now();
        rig.link.sendDispatch(Line2);
        QFETCH(bool, sent);
        QCOMPARE(rig.printer.transfers.size(), sent ? 2 : 1);
        QCOMPARE(isSet(rig.shared.State.ErrFlag), !sent);
        QFETCH(int, elapsedMs);
        QVERIFY(withinAMillisecond(rig.clock.now() - start, elapsedMs));
        QCOMPARE(rig.link.printerState(), QString(sent ? "" : "paper out"));
    }

    // "ok" waits for the last transfer; a printer that takes nothing for 60 s fails, however
    // long it took the transfers before.
    void lastTransfer_data() {
        QTest::addColumn<double>("transferSeconds");
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("drainMs");
        QTest::addColumn<int>("confirmed");
        QTest::newRow("quick") << 0.001 << -1 << true << 1 << 18;
        QTest::newRow("each transfer 59 s") << 59.0 << -1 << true << 59000 << 18;
        QTest::newRow("last transfer never completes") << 0.001 << 1 << false << 60000 << 10;
    }
    void lastTransfer() {
        QFETCH(double, transferSeconds);
        UsbRig rig;
        rig.printer.transferSeconds = transferSeconds;
        QFETCH(int, stopAfter);
        rig.printer.stopAfterTransfers = stopAfter;
        QVERIFY(rig.link.Open_Port());
        rig.link.sendDispatch(Line1);
        rig.link.sendDispatch(Line2);
        const double start = rig.clock.now();
        rig.link.drainPort();
        QFETCH(bool, ok);
        QCOMPARE(!isSet(rig.shared.State.ErrFlag), ok);
        QFETCH(int, drainMs);
        QVERIFY(withinAMillisecond(rig.clock.now() - start, drainMs));
        QFETCH(int, confirmed);
        QCOMPARE(rig.link.confirmedBytes(), confirmed);
    }

    void stalledLineFailsAfter60s() {
        UsbRig rig;
        rig.printer.stopAfterTransfers = 1;
        QVERIFY(rig.link.Open_Port());
        rig.link.sendDispatch(Line1);
        rig.link.sendDispatch(Line2);
        const double start = rig.clock.now();
        rig.link.sendDispatch(Line1);
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.printer.transfers.size(), 2);
        QCOMPARE(qRound(rig.clock.now() - start), 60);
        rig.link.Close_Port();
        QVERIFY(rig.printer.cancelled);
    }

    // An unplugged printer, or a write the driver refuses, fails at once, not after the limit.
    void unpluggedOrRefusedFailsAtOnce() {
        UsbRig rig;
        QVERIFY(rig.link.Open_Port());
        rig.link.sendDispatch(Line1);
        rig.printer.unplugged = true;
        double start = rig.clock.now();
        rig.link.drainPort();
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QVERIFY(rig.clock.now() - start < 0.01);

        UsbRig refused;
        QVERIFY(refused.link.Open_Port());
        refused.printer.failWrites = true;
        start = refused.clock.now();
        refused.link.sendDispatch(Line1);
        QVERIFY(isSet(refused.shared.State.ErrFlag));
        QVERIFY(refused.clock.now() - start < 0.01);
        QCOMPARE(refused.link.confirmedBytes(), 0);
    }

    void stopEndsTheWaitWithinATenth() {
        UsbRig rig;
        std::atomic<bool> stop = false;
        rig.pacer.watchStop(&stop);
        rig.printer.stopAfterTransfers = 0;
        QVERIFY(rig.link.Open_Port());
        rig.link.sendDispatch(Line1);
        const double start = rig.clock.now();
        rig.clock.after(5000, [&stop] { stop = true; });
        rig.link.drainPort();
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QVERIFY(rig.clock.now() - start <= 5.1);
    }
};

QTEST_GUILESS_MAIN(TestUsbPrinterTransport)
#include "tst_usb_printer_transport.moc"
