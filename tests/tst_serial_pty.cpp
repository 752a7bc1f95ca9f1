// The real termios serial port on a pseudo-terminal, driven through the serial link: the line
// settings in the tty's attributes, bytes in order on the printer's side, the receive count and
// discard, and (through the preloaded tty shim) DSR up and down, a queue that drains late, and
// a UART and a USB adapter each holding a line while DSR is down; a printer's run started by
// its DSR rising.
#include "ClockRig.h"
#include "FakeClock.h"
#include "FakeDeviceWatcher.h"
#include "FakeEventPump.h"
#include "FakeMessages.h"
#include "FakeUsbPrinter.h"
#include "FileBytes.h"
#include "PtyPair.h"
#include "core/HexPayload.h"
#include "core/LinkCore.h"
#include "platform/TermiosSerialPort.h"
#include "run/PluggedStart.h"
#include "transports/SerialTransport.h"

#include <QTemporaryDir>
#include <QTest>

// termios2 carries the speed as a number; <termios.h> cannot be mixed with it.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace {
// The link on the real port; time is the fake clock, one millisecond per reading, so a
// 5000 ms poll takes 5000 real ioctls.
struct PtyRig : ClockRig {
    PtyRig() {
        clock.setTick(1e-3);
        link.setTransport(InterfaceSerial, &serial);
        link.setReplyOperations(&serial);
        devices.setSerial(1, QString::fromLocal8Bit(pty.slavePath()));
        qputenv("VANTELLO_SHIM_TTY", pty.slavePath());
        setDsr(true);
        setDrainPolls(0);
        qunsetenv("VANTELLO_SHIM_LINE");
        serial.applyLineSettings();
    }
    ~PtyRig() {
        link.Close_Port();
        qunsetenv("VANTELLO_SHIM_LINE");
    }
    static void setDsr(bool up) { qputenv("VANTELLO_SHIM_DSR", up ? "1" : "0"); }
    static void setDrainPolls(int n) {
        qputenv("VANTELLO_SHIM_DRAIN_POLLS", QByteArray::number(n));
    }
    termios2 attributes() const {
        termios2 t{};
        ::ioctl(pty.slave(), TCGETS2, &t);
        return t;
    }

    PtyPair pty;
    DeviceMap devices;
    TermiosSerialPort port{devices};
    SerialTransport serial{shared, pacer, port};
    LinkCore link{shared, messages};
};
} // namespace

Q_DECLARE_METATYPE(SerialWrite)

class TestSerialPty : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains("vantello_tty_shim"),
                 "run through ctest, which preloads the tty shim");
        QVERIFY(PtyPair().ok());
    }

    void lineSettingsReachTheTty_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("bits");
        QTest::addColumn<uint>("speed");
        QTest::addColumn<uint>("parityFlags");
        QTest::addColumn<uint>("size");
        QTest::newRow("19200,N,8,1") << 192 << 0 << 8 << 19200u << 0u << uint(CS8);
        QTest::newRow("115200,E,7,1") << 1152 << 2 << 7 << 115200u << uint(PARENB) << uint(CS7);
        QTest::newRow("9600,O,8,1") << 96 << 1 << 8 << 9600u << uint(PARENB | PARODD) << uint(CS8);
        QTest::newRow("14400 has no Bxxx code") << 144 << 0 << 8 << 14400u << 0u << uint(CS8);
        QTest::newRow("28800,E,8,1") << 288 << 2 << 8 << 28800u << uint(PARENB) << uint(CS8);
    }
    void lineSettingsReachTheTty() {
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, bits);
        QFETCH(uint, speed);
        QFETCH(uint, parityFlags);
        QFETCH(uint, size);
        PtyRig rig;
        rig.shared.Setting.COMBaud = static_cast<int16_t>(baud);
        rig.shared.Setting.COMParity = static_cast<uint8_t>(parity);
        rig.shared.Setting.COMBitLen = static_cast<uint8_t>(bits);
        rig.serial.applyLineSettings();
        QVERIFY(rig.link.Open_Port());

        const termios2 t = rig.attributes();
        QCOMPARE(uint(t.c_ospeed), speed);
        QCOMPARE(uint(t.c_cflag & (PARENB | PARODD)), parityFlags);
        QCOMPARE(uint(t.c_cflag & CSIZE), size);
        QCOMPARE(uint(t.c_cflag & CSTOPB), 0u); // one stop bit
        QCOMPARE(uint(t.c_oflag & OPOST), 0u);  // raw bytes, no CR/LF translation
        QCOMPARE(uint(t.c_lflag & ICANON), 0u);
    }

    void bytesArriveInOrder() {
        PtyRig rig;
        rig.setDrainPolls(2);
        QVERIFY(rig.link.Open_Port());
        rig.link.sendDispatch(decodePairs("1B5A000D0AFF41"));
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.pty.readMaster(7), QByteArray("\x1b\x5a\x00\x0d\x0a\xff\x41", 7));
    }

    void queueDrainsLate_data() {
        QTest::addColumn<int>("polls"); // -1: never drains
        QTest::addColumn<SerialWrite>("way");
        QTest::addColumn<QByteArray>("arrived");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("elapsedMs");
        // Each pass: a reading (1 ms here) and a nap of one character (0.52 ms at 19200 bit/s);
        // a reading as each write begins; the first byte was still queued right after its
        // write, so the second byte's poll starts with a pass that does not read the queue.
        QTest::newRow("drains after 50 polls")
            << 50 << SerialWrite::Byte << QByteArray("\x1b\x5a") << false << 2 * 77 + 2;
        QTest::newRow("never drains")
            << -1 << SerialWrite::Byte << QByteArray("\x1b") << true << 5000;
        QTest::newRow("a line that never drains")
            << -1 << SerialWrite::Line << QByteArray("\x1b\x5a") << true << 5000;
    }
    void queueDrainsLate() {
        QFETCH(int, polls);
        QFETCH(SerialWrite, way);
        QFETCH(QByteArray, arrived);
        QFETCH(bool, failed);
        QFETCH(int, elapsedMs);
        PtyRig rig;
        rig.serial.setSerialWrite(way);
        QVERIFY(rig.link.Open_Port());
        rig.setDrainPolls(polls);
        const double start = rig.clock.now();
        rig.serial.COMPrint(decodePairs("1B5A"));
        QCOMPARE(isSet(rig.shared.State.ErrFlag), failed);
        // Each poll pass costs one reading of the clock: 1 ms here.
        QVERIFY(qAbs(qRound((rig.clock.now() - start) * 1000) - elapsedMs) <= 3);
        QCOMPARE(rig.pty.readMaster(arrived.size() + 1, 200), arrived);
    }

    void dsrFollowsTheLine() {
        PtyRig rig;
        rig.setDsr(false);
        QVERIFY(!rig.link.Open_Port());
        QCOMPARE(rig.messages.texts(),
                 QStringList{"Failed the port open or communication.  Code=01"});
        QVERIFY(rig.port.isOpen()); // until the caller's Close_Port
        rig.link.Close_Port();
        QVERIFY(!rig.port.isOpen());

        rig.setDsr(true);
        QVERIFY(rig.link.Open_Port());
        QVERIFY(rig.link.Check_Ready());
        rig.setDsr(false);
        QVERIFY(!rig.link.Check_Ready());
        rig.serial.COMPrint(decodePairs("41"));
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.pty.readMaster(1, 100), QByteArray());
    }

    // A serial printer's run starts by itself when it is plugged in (DSR rises, read on the port
    // held open while waiting), the port is let go for the run, and a printer that stays is not
    // loaded again.
    void dsrRisingStartsTheRun() {
        PtyRig rig;
        rig.setDsr(false);
        LinkTarget target{"serial:COM1", {}, rig.devices, {}};
        target.setting.Interface = InterfaceSerial;
        target.setting.COMPort = 1;
        FakeClock clock;
        FakeDeviceWatcher watcher;
        FakeUsbPrinter usb(clock);
        int runs = 0;
        PluggedStart start(target, {watcher, clock, rig.port, usb}, [&] { ++runs; });
        QVERIFY(start.start());
        const auto wait = [&](int ms) {
            for (int t = 0; t < ms; t += 100) {
                start.tick();
                clock.advance(0.1);
            }
        };
        wait(2000);
        QCOMPARE(runs, 0);
        QVERIFY(rig.port.isOpen());

        rig.setDsr(true);
        wait(1200);
        QCOMPARE(runs, 1);
        TermiosSerialPort run(rig.devices);
        QVERIFY(run.open()); // neither the lock nor exclusive mode is left behind
        run.close();
        start.runEnded();
        wait(3000);
        QCOMPARE(runs, 1);

        rig.setDsr(false);
        wait(300);
        rig.setDsr(true);
        wait(1200);
        QCOMPARE(runs, 2);
    }

    // DSR down before a line holds all of it, whether the line goes out byte by byte through a
    // UART or in one write through a USB adapter; once DSR rises, the whole line follows.
    void dsrDownHoldsTheLine_data() {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<SerialWrite>("way");
        QTest::newRow("UART, byte by byte") << QByteArray("uart") << SerialWrite::Auto;
        QTest::newRow("USB adapter, line by line") << QByteArray("usb") << SerialWrite::Line;
    }
    void dsrDownHoldsTheLine() {
        QFETCH(QByteArray, model);
        QFETCH(SerialWrite, way);
        PtyRig rig;
        rig.serial.setSerialWrite(way);
        qputenv("VANTELLO_SHIM_LINE", model);
        QVERIFY(rig.link.Open_Port());
        QCOMPARE(rig.serial.writesLines(), way == SerialWrite::Line);
        const QByteArray bytes =
            decodePairs("5331130000" + QString("0123456789ABCDEF").repeated(2) + "0D0A");
        rig.setDsr(false);
        QByteArray beforeDsr = "not read";
        rig.clock.after(400, [&] {
            beforeDsr = rig.pty.readMaster(1, 20);
            rig.setDsr(true);
        });
        const double start = rig.clock.now();
        rig.serial.COMPrint(bytes);
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QCOMPARE(beforeDsr, QByteArray());
        QVERIFY(rig.clock.now() - start >= 0.4);
        QCOMPARE(rig.pty.readMaster(bytes.size()), bytes);
    }

    void receiveCountAndDiscard() {
        PtyRig rig;
        QVERIFY(rig.link.Open_Port());
        ReplyOperations& replies = rig.serial;
        QCOMPARE(replies.countWaiting(), 0);
        QVERIFY(rig.pty.writeMaster(QByteArray("A\x00", 2)));
        QTRY_COMPARE(replies.countWaiting(), 2);
        QCOMPARE(replies.readWaiting(), QByteArray("A\x00", 2));
        QCOMPARE(replies.countWaiting(), 0);
        QVERIFY(rig.pty.writeMaster("xyz"));
        QTRY_COMPARE(replies.countWaiting(), 3);
        replies.discardWaiting();
        QCOMPARE(replies.countWaiting(), 0);
    }

    void portThatCannotBeUsedGivesCode00_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("absent") << "absent";
        QTest::newRow("in use by another program") << "in use";
        QTest::newRow("not a serial device") << "file";
        QTest::newRow("line settings the port refuses") << "settings";
    }
    void portThatCannotBeUsedGivesCode00() {
        QFETCH(QString, why);
        PtyRig rig;
        QTemporaryDir dir;
        TermiosSerialPort otherProgram{rig.devices};
        if (why == "absent") {
            rig.devices.setSerial(1, dir.filePath("ttyS0"));
        } else if (why == "in use") {
            otherProgram.selectPort(1);
            QVERIFY(otherProgram.open());
        } else if (why == "file") {
            const QString path = dir.filePath("plain");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            rig.devices.setSerial(1, path);
        } else {
            rig.shared.Setting.COMParity = 3;
            rig.serial.applyLineSettings();
        }
        QVERIFY(!rig.link.Open_Port());
        QCOMPARE(rig.messages.texts(),
                 QStringList{"Failed the port open or communication.  Code=00"});
        QVERIFY(!rig.port.isOpen());
    }

    // The shim knows the tty's descriptor by its number only while the number is the tty's:
    // once it is closed, or another file is duplicated onto it, writes to that number are not
    // on the wire the tests compare.
    void theWireKeepsToTheTty() {
        PtyRig rig;
        QTemporaryDir dir;
        const QString wire = dir.filePath("wire");
        qputenv("VANTELLO_SHIM_WIRE", QFile::encodeName(wire));
        const int other = ::open(QFile::encodeName(dir.filePath("other")).constData(),
                                 O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(other >= 0);
        for (const bool closedFirst : {true, false}) {
            const int tty = ::open(rig.pty.slavePath().constData(), O_WRONLY | O_NOCTTY);
            QVERIFY(tty >= 0);
            QCOMPARE(::write(tty, "A", 1), 1);
            if (closedFirst)
                ::close(tty);
            QCOMPARE(::dup2(other, tty), tty);
            QCOMPARE(::write(tty, "B", 1), 1);
            ::close(tty);
        }
        ::close(other);
        qunsetenv("VANTELLO_SHIM_WIRE");
        QCOMPARE(contents(wire), QByteArray("41\n41\n"));
    }
};

QTEST_GUILESS_MAIN(TestSerialPty)
#include "tst_serial_pty.moc"
