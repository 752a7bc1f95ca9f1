// The serial link on a scriptable port and the fake clock: the DSR wait, the per-byte drain
// wait (the whole payload at once on a USB adapter), the sleeps between readings, the failure
// flag, the open, readiness and close steps through the link core, the reply
// operations and the line settings handed to the port.
#include "ClockRig.h"
#include "FakeClock.h"
#include "FakeEventPump.h"
#include "FakeMessages.h"
#include "FakeSerialPort.h"
#include "core/HexPayload.h"
#include "core/LinkCore.h"
#include "transports/SerialTransport.h"

#include <QTest>

namespace {
// A UART or a USB adapter, driven the way the port suggests or the way the user chose.
enum class Port { Uart, Usb, UsbAsBytes, UartAsLines };

// The link core and the serial transport run as real code here; the port is a fake on the rig's
// fake clock, so waits of seconds cost no real time and results come out in exact milliseconds.
struct SerialRig : ClockRig {
    SerialRig() {
        link.setTransport(InterfaceSerial, &serial);
        link.setReplyOperations(&serial);
    }
    // Baud is given in hundreds, so 1152 stands for 115200, and parity is 0 for none, 1 for odd, 2
    // for even. This writes the shared settings alone; passing them on to the port takes a
    // separate applyLineSettings call.
    void setLine(int baudCode, int parity, int bits) {
        shared.Setting.COMBaud = static_cast<int16_t>(baudCode);
        shared.Setting.COMParity = static_cast<uint8_t>(parity);
        shared.Setting.COMBitLen = static_cast<uint8_t>(bits);
    }
    // The plain kinds leave the transport on its default, where the port decides between bytes and
    // lines. The two mixed kinds set what the port reports and then force the other way, so a send
    // that ignored the user's choice would show in the write count.
    void setPort(Port kind) {
        port.usbAdapter = kind == Port::Usb || kind == Port::UsbAsBytes;
        if (kind == Port::UsbAsBytes)
            serial.setSerialWrite(SerialWrite::Byte);
        if (kind == Port::UartAsLines)
            serial.setSerialWrite(SerialWrite::Line);
    }
    // Declaration order matters from here: the transport is built on the port, and the port on the
    // clock from the base class. The constructor body, which hands the transport to the link, runs
    // after all of them exist.
    FakeSerialPort port{clock};
    SerialTransport serial{shared, pacer, port};
    LinkCore link{shared, messages};
};
} // namespace

// QTest columns and QFETCH carry values in a QVariant, which needs the enum declared as a
// metatype. The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Port)

class TestSerialTransport : public QObject {
    Q_OBJECT
private slots:
    void comPrint_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<Port>("port");
        QTest::addColumn<int>("dsrAtMs"); // 0: up at entry, -1: never
        QTest::addColumn<int>("drainMs"); // -1: the queue never drains
        QTest::addColumn<bool>("flagOnEntry");
        QTest::addColumn<QByteArray>("wire");
        // One time per byte, not per write call: two bytes sent in a single write appear as two
        // equal times, and writeCalls tells the two cases apart.
        QTest::addColumn<QList<int>>("writtenAtMs");
        QTest::addColumn<int>("writeCalls");
        QTest::addColumn<bool>("flagAfter");
        QTest::addColumn<int>("elapsedMs");
        const QByteArray esc_z("\x1b\x5a", 2);
        const QList<int> none;
        QTest::newRow("DSR up at entry") << "1B5A" << Port::Uart << 0 << 0 << false << esc_z
                                         << QList<int>{0, 0} << 2 << false << 0;
        QTest::newRow("DSR rising at 400 ms") << "1B5A" << Port::Uart << 400 << 0 << false << esc_z
                                              << QList<int>{400, 400} << 2 << false << 400;
        QTest::newRow("DSR down for the whole second") << "1B5A" << Port::Uart << -1 << 0 << false
                                                       << QByteArray() << none << 0 << true << 1000;
        // The first byte goes out at 0 and leaves the queue at 3 ms, which releases the second;
        // that one drains at 6 ms. The send therefore waits for the last byte too before it
        // returns.
        QTest::newRow("each byte waits for its own drain")
            << "1B5A" << Port::Uart << 0 << 3 << false << esc_z << QList<int>{0, 3} << 2 << false
            << 6;
        QTest::newRow("queue never drains: 5000 ms, no second byte")
            << "1B5A" << Port::Uart << 0 << -1 << false << QByteArray("\x1b") << QList<int>{0} << 1
            << true << 5000;
        QTest::newRow("odd length drops the last digit")
            << "1B5A0" << Port::Uart << 0 << 0 << false << esc_z << QList<int>{0, 0} << 2 << false
            << 0;
        QTest::newRow("one character writes nothing")
            << "1" << Port::Uart << 0 << 0 << false << QByteArray() << none << 0 << false << 0;
        QTest::newRow("ErrFlag on entry, DSR up: nothing, no wait")
            << "1B5A" << Port::Uart << 0 << 0 << true << QByteArray() << none << 0 << true << 0;
        // A flag that is already set does not cut the DSR wait short: the full 1000 ms pass before
        // the send gives up, whereas the row above, with DSR up, ends at 0.
        QTest::newRow("ErrFlag on entry, DSR down: the DSR wait, then nothing")
            << "1B5A" << Port::Uart << -1 << 0 << true << QByteArray() << none << 0 << true << 1000;
        // An empty payload returns before the DSR wait, so DSR being down neither costs time nor
        // sets the flag. The next row shows that it does not clear a flag either.
        QTest::newRow("empty payload, DSR down")
            << "" << Port::Uart << -1 << 0 << false << QByteArray() << none << 0 << false << 0;
        QTest::newRow("empty payload keeps a set flag")
            << "" << Port::Uart << -1 << 0 << true << QByteArray() << none << 0 << true << 0;
        // A USB adapter takes the payload in one write and drains it once.
        QTest::newRow("USB adapter: one write, one drain")
            << "1B5A" << Port::Usb << 0 << 3 << false << esc_z << QList<int>{0, 0} << 1 << false
            << 3;
        QTest::newRow("USB adapter: DSR rising at 400 ms")
            << "1B5A" << Port::Usb << 400 << 0 << false << esc_z << QList<int>{400, 400} << 1
            << false << 400;
        QTest::newRow("USB adapter: DSR down for the whole second")
            << "1B5A" << Port::Usb << -1 << 0 << false << QByteArray() << none << 0 << true << 1000;
        // The 5000 ms limit counts from the write, not from entry: DSR rises at 300 ms, the write
        // follows at once, and the send fails at 5300. Both bytes are on the wire by then, so a
        // set flag does not mean that nothing was sent.
        QTest::newRow("USB adapter: queue never drains, 5000 ms from the write")
            << "1B5A" << Port::Usb << 300 << -1 << false << esc_z << QList<int>{300, 300} << 1
            << true << 5300;
        QTest::newRow("USB adapter: one character writes nothing")
            << "1" << Port::Usb << 0 << 0 << false << QByteArray() << none << 0 << false << 0;
        QTest::newRow("USB adapter: ErrFlag on entry")
            << "1B5A" << Port::Usb << 0 << 0 << true << QByteArray() << none << 0 << true << 0;
        // The same port as in the USB rows above, but the forced way gives the UART's timing:
        // writes at 0 and 3 ms, done at 6, instead of one write done at 3.
        QTest::newRow("USB adapter driven byte by byte")
            << "1B5A" << Port::UsbAsBytes << 0 << 3 << false << esc_z << QList<int>{0, 3} << 2
            << false << 6;
        QTest::newRow("UART driven line by line") << "1B5A" << Port::UartAsLines << 0 << 3 << false
                                                  << esc_z << QList<int>{0, 0} << 1 << false << 3;
    }
    void comPrint() {
        QFETCH(QString, payload);
        QFETCH(Port, port);
        QFETCH(int, dsrAtMs);
        QFETCH(int, drainMs);
        QFETCH(bool, flagOnEntry);
        QFETCH(QByteArray, wire);
        QFETCH(QList<int>, writtenAtMs);
        QFETCH(int, writeCalls);
        QFETCH(bool, flagAfter);
        QFETCH(int, elapsedMs);
        SerialRig rig;
        rig.setPort(port);
        // The port is opened directly rather than through the link, so the link's own open steps
        // and DSR check stay out of the timings.
        QVERIFY(rig.port.open());
        rig.port.dsrAsserted = dsrAtMs == 0;
        // The rise is scheduled on the fake clock, so it happens in the middle of COMPrint as its
        // wait moves time forward. For -1 nothing is scheduled and DSR stays down.
        if (dsrAtMs > 0)
            rig.clock.after(dsrAtMs, [&] { rig.port.dsrAsserted = true; });
        rig.port.drainMs = drainMs;
        rig.shared.State.ErrFlag = flagOnEntry ? FlagSet : FlagClear;

        rig.serial.COMPrint(decodePairs(payload));

        QCOMPARE(rig.port.wire(), wire);
        QList<int> at;
        for (const auto& w : rig.port.writes)
            at << rig.ms(w.at);
        QCOMPARE(at, writtenAtMs);
        QCOMPARE(rig.port.writeCalls, writeCalls);
        QCOMPARE(isSet(rig.shared.State.ErrFlag), flagAfter);
        QCOMPARE(rig.elapsedMs(), elapsedMs);
        QCOMPARE(rig.pump.pendingPumps, 1); // once at the end; the polls never pump
        // An elapsed time of 0 cannot tell an immediate return from one that first read DSR once,
        // so the readings are counted as well.
        if (payload.isEmpty())
            QCOMPARE(rig.port.dsrReads, 0);
    }

    // The polls sleep between readings, so a load leaves the core mostly idle, yet each byte
    // still follows as soon as the previous one has left the queue, one character's time on
    // the line (start, data, parity and stop bits) after its write began, however long the
    // write call took; also where the kernel ends sleeps late, by 10 us and, when longer than
    // 0.3 ms, by 150 us (an idle virtual machine). Once a byte was still queued right after its
    // write, the later bytes' queue is first read after their sleep.
    void pollsSleepBetweenReadings_data() {
        QTest::addColumn<int>("baudCode");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("bits");
        // The time of one character is its bit count over the baud rate. 8 data bits without
        // parity, or 7 with it, make 10 bits with start and stop: 86.8 us at 115200, 1041.7 us at
        // 9600. 8 data bits with parity make 11: 4583 us at 2400.
        QTest::addColumn<double>("characterUs");
        QTest::addColumn<double>("asleepAtLeast"); // share of the time
        QTest::addColumn<bool>("lateSleeps");
        QTest::addColumn<double>("writeUs"); // how long each write call takes
        const double fast = 1e6 * 10 / 115200;
        QTest::newRow("115200,N,8,1") << 1152 << 0 << 8 << fast << 0.6 << false << 0.0;
        QTest::newRow("9600,E,7,1") << 96 << 2 << 7 << 1e6 * 10 / 9600 << 0.95 << false << 0.0;
        QTest::newRow("2400,O,8,1") << 24 << 1 << 8 << 1e6 * 11 / 2400 << 0.95 << false << 0.0;
        QTest::newRow("115200,N,8,1, late sleeps") << 1152 << 0 << 8 << fast << 0.6 << true << 0.0;
        QTest::newRow("9600,E,7,1, late sleeps")
            << 96 << 2 << 7 << 1e6 * 10 / 9600 << 0.95 << true << 0.0;
        // A 12 us write takes about 14% of an 86.8 us character, and that time cannot be slept
        // away, so these rows ask for a share of 0.5 instead of 0.6.
        QTest::newRow("115200,N,8,1, writes of 12 us")
            << 1152 << 0 << 8 << fast << 0.5 << false << 12.0;
        QTest::newRow("115200,N,8,1, writes of 12 us, late sleeps")
            << 1152 << 0 << 8 << fast << 0.5 << true << 12.0;
    }
    void pollsSleepBetweenReadings() {
        QFETCH(int, baudCode);
        QFETCH(int, parity);
        QFETCH(int, bits);
        QFETCH(double, characterUs);
        QFETCH(double, asleepAtLeast);
        QFETCH(bool, lateSleeps);
        QFETCH(double, writeUs);
        SerialRig rig;
        // The function gets the requested sleep in seconds and returns how much later it ends. A
        // sleep of one whole character would overrun by 10 us at 115200 (86.8 us is under the 300
        // us threshold) and by 150 us at 9600.
        if (lateSleeps)
            rig.clock.lateness = [](double s) { return s > 300e-6 ? 150e-6 : 10e-6; };
        rig.setLine(baudCode, parity, bits);
        QVERIFY(rig.port.open());
        // The fake queue empties after exactly one character's time, as a real line would at this
        // speed. The fields are in milliseconds, hence the division.
        rig.port.drainMs = characterUs / 1000;
        rig.port.writeMs = writeUs / 1000;
        const QString payload = QString("55").repeated(100);
        const double start = rig.clock.now();
        rig.serial.COMPrint(decodePairs(payload));
        const double elapsedUs = (rig.clock.now() - start) * 1e6;

        QCOMPARE(rig.port.wire(), QByteArray(100, 0x55));
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        const QList<TimedByte>& writes = rig.port.writes;
        // The lower bound allows 1 ns for floating-point rounding; a smaller gap would mean a byte
        // written before the previous one had left. The upper bound of 3% is 2.6 us at 115200 and
        // 31 us at 9600, less than the 10 and 150 us of a late sleep, so sleeping a full character
        // and waking late would fail here.
        for (qsizetype i = 1; i < writes.size(); ++i) {
            const double gapUs = (writes[i].at - writes[i - 1].at) * 1e6;
            QVERIFY2(gapUs >= characterUs - 1e-3 && gapUs <= characterUs * 1.03,
                     qPrintable(QString("byte %1 after %2 us").arg(i).arg(gapUs)));
        }
        // Counts the queue readings from the start of byte i's write until half a character later,
        // which is 43.4 us at 115200. Dividing by 2e6 both halves the time and turns microseconds
        // into seconds.
        const auto readsWithinHalfACharacter = [&](qsizetype i) {
            return std::count_if(
                rig.port.queueReadsAt.begin(), rig.port.queueReadsAt.end(), [&](double at) {
                    return at >= writes[i].at && at < writes[i].at + characterUs / 2e6;
                });
        };
        // The first byte's queue is read once straight after its write, which is how the transport
        // learns that bytes linger there. The later bytes must show no such early reading.
        QCOMPARE(readsWithinHalfACharacter(0), 1);
        for (qsizetype i = 1; i < writes.size(); ++i)
            QVERIFY2(readsWithinHalfACharacter(i) == 0, qPrintable(QString("byte %1").arg(i)));
        QVERIFY2(
            rig.clock.slept >= asleepAtLeast * elapsedUs / 1e6,
            qPrintable(QString("asleep %1 of %2 us").arg(rig.clock.slept * 1e6).arg(elapsedUs)));

        // DSR down: readings a character apart, the limit still 1000 ms to the microsecond.
        rig.port.dsrAsserted = false;
        // The send above read DSR too, so the count restarts for the bound below. At 9600 baud the
        // 1000 ms limit holds 960 characters, which allows 963 readings; a loop that polled
        // without sleeping would go far beyond that.
        rig.port.dsrReads = 0;
        const double dsrStart = rig.clock.now();
        rig.serial.COMPrint(decodePairs("55"));
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QCOMPARE(qRound((rig.clock.now() - dsrStart) * 1000), 1000);
        // A reading after each nap, and the poll's and the send's own last ones.
        QVERIFY2(rig.port.dsrReads <= 1e6 / characterUs + 3,
                 qPrintable(QString::number(rig.port.dsrReads)));
    }

    // With no choice made, an open port decides and a closed one counts as byte by byte. A choice
    // made by setSerialWrite overrides the port in both directions and takes effect while the port
    // is open.
    void theWayFollowsThePort() {
        SerialRig rig;
        QVERIFY(!rig.serial.writesLines()); // closed
        rig.port.usbAdapter = true;
        QVERIFY(rig.port.open());
        QVERIFY(rig.serial.writesLines());
        rig.serial.setSerialWrite(SerialWrite::Byte);
        QVERIFY(!rig.serial.writesLines());
        rig.port.usbAdapter = false;
        rig.serial.setSerialWrite(SerialWrite::Line);
        QVERIFY(rig.serial.writesLines());
    }

    void sendEndsWhenThePortFails_data() {
        QTest::addColumn<bool>("vanishAfterFirstByte");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("the port refuses the write") << false << QByteArray();
        QTest::newRow("the port vanishes after a byte") << true << QByteArray("\x1b");
    }
    // A refused write leaves the wire empty. A port that vanishes during the first write still has
    // that byte on the wire, but the second must not follow. Both must end at 0 ms with the flag
    // set, which shows that a failed port ends the drain poll instead of running into its limit.
    void sendEndsWhenThePortFails() {
        QFETCH(bool, vanishAfterFirstByte);
        QFETCH(QByteArray, wire);
        SerialRig rig;
        QVERIFY(rig.port.open());
        if (vanishAfterFirstByte)
            rig.port.onWrite = [&](const QByteArray&) { rig.port.gone = true; };
        else
            rig.port.failWrites = 1;
        rig.serial.COMPrint(decodePairs("1B5A"));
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
        // The log must match in this order: the port is selected before it is opened, and both
        // directions are discarded after the open, so that leftovers from earlier use do not reach
        // the printer or the reply reader.
        const QStringList full{"select 2", "open", "discard received", "discard to send"};
        QTest::newRow("DSR up") << true << false << true << QStringList{} << full;
        // Open_Port reports failure here although the port really is open, so the caller still has
        // to call Close_Port. With code 00 the open itself failed: nothing is discarded and the
        // port is closed.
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

        // Open_Port must return true exactly in the rows that expect no message.
        QCOMPARE(rig.link.Open_Port(), messages.isEmpty());
        QCOMPARE(rig.messages.texts(), messages);
        QCOMPARE(rig.port.log, steps);
        QCOMPARE(rig.port.isOpen(), opened);

        // Closing is tried after the failed opens too. Where the port was open, the log entries
        // past the open steps must show both discards before the close.
        rig.link.Close_Port();
        QVERIFY(!rig.port.isOpen());
        if (opened)
            QCOMPARE(rig.port.log.mid(steps.size()),
                     (QStringList{"discard received", "discard to send", "close"}));
    }

    // Check_Ready sets ErrFlag when DSR is down but shows no message, unlike Open_Port. Nothing
    // here clears the flag before DSR returns, and the port still counts as ready then, so
    // readiness follows the line and not the flag.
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

    // A close with nothing open must not touch the port at all, hence the empty log; after one
    // open, two closes must reach the port as a single one.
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
        // Filled after the open, since opening discards what was received. The explicit length
        // keeps the zero byte and the z behind it, which a plain C string would lose.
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
    // The port is not opened here: applyLineSettings alone must deliver the text. The baud code is
    // multiplied by 100 and the parity becomes a letter, so 1152, 2 and 7 give "115200,E,7,1"; the
    // stop bit is 1 in each row. The code fits the 16-bit setting, where 115200 itself would not.
    void lineSettingsReachThePort() {
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, bits);
        QFETCH(QString, text);
        SerialRig rig;
        rig.setLine(baud, parity, bits);
        rig.serial.applyLineSettings();
        QCOMPARE(rig.port.lineSettings, text);
    }
};

// No application object is created: the port and the clock are fakes, so these tests need no event
// loop. The moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestSerialTransport)
#include "tst_serial_transport.moc"
