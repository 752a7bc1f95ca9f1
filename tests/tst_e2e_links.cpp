// Whole commands through the real link core, load sequence, stamping stage and NV clear, the
// real transports and the simulated printer behind each link: the fake serial port and port
// I/O, a real pseudo-terminal (through the preloaded tty shim), a real FIFO as the parallel
// device file and a real loopback TCP connection. Time is the fake clock (a time-lapse of the
// real event loop), except for one NV clear over the LAN on the real clock.
#include "E2ESample.h"
#include "FakeLoadView.h"
#include "FakeMessages.h"
#include "FakePointer.h"
#include "SimulatedPrinter.h"
#include "TimeLapsePump.h"
#include "commands/PrinterCommands.h"
#include "platform/LpDeviceFile.h"
#include "platform/QtEventPump.h"
#include "platform/QtTcpSocketService.h"
#include "platform/SteadyClock.h"
#include "platform/TermiosSerialPort.h"
#include "settings/FirmwareSelection.h"
#include "sim/FifoFace.h"
#include "sim/PtyFace.h"
#include "sim/SampleFirmware.h"
#include "sim/TcpFace.h"
#include "transports/NetworkTransport.h"
#include "transports/ParallelTransport.h"
#include "transports/SerialTransport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Serial and SerialPty share one interface setting, as do the two parallel kinds; what differs is
// the device under the transport, a fake in memory or a real pty or FIFO.
enum class Link { Serial, SerialPty, ParallelRegisters, ParallelDevice, Lan };
enum class Time { Fake, Real };
} // namespace

// The macro specialises a Qt template and so must stand at global scope, which is why the unnamed
// namespace closes before it and opens again after. Without it the type could not be a test data
// column.
Q_DECLARE_METATYPE(Link)
Q_DECLARE_METATYPE(Misbehaviour)

namespace {

// The program's side of every link with the simulated printer behind the one chosen.
struct E2ERig {
    // The members are all built by now; each case chooses the interface, brings up the printer's
    // face and registers the transport. A face is opened before its path or port is read, as
    // neither is known earlier.
    explicit E2ERig(Link kind, const Misbehaviour& misbehaviour = {}, Time time = Time::Fake)
        : linkKind(kind), realTime(time == Time::Real) {
        Init_Setting(shared);
        model.setMisbehaviour(misbehaviour);
        InterfaceSetting& s = shared.Setting;
        switch (kind) {
        case Link::Serial:
            s.Interface = InterfaceSerial;
            // The reply check is switched on at both ends: with the model silent, a load stops
            // after its first frame with the no-response message, as the "no reply" row shows.
            s.COMResponse = FlagSet;
            model.setAnswerFrames(true);
            printer.attach(fakeSerial);
            wire(serialOnFake);
            break;
        case Link::SerialPty:
            s.Interface = InterfaceSerial;
            s.COMResponse = FlagSet;
            model.setAnswerFrames(true);
            ready = pty.open();
            devices.setSerial(1, pty.slavePath());
            // The environment belongs to the whole process, so the destructor takes this path out
            // again before another rig opens a pty of its own.
            qputenv("VANTELLO_SHIM_TTY", pty.slavePath().toLocal8Bit());
            // DSR is what the face shows. Each clock reading is a tenth of a millisecond, so
            // the 1000 ms DSR wait for a busy printer costs 10,000 real ioctls, not a million.
            qunsetenv("VANTELLO_SHIM_DSR");
            qunsetenv("VANTELLO_SHIM_DRAIN_POLLS");
            fakeClock.setTick(1e-4);
            serialOnPty.applyLineSettings();
            wire(serialOnPty);
            break;
        case Link::ParallelRegisters:
            s.Interface = InterfaceParallel;
            s.LPTBase = lptBase(s.LPTPort);
            printer.attach(portIo);
            link.setTransport(InterfaceParallel, &parallel);
            break;
        case Link::ParallelDevice:
            s.Interface = InterfaceParallel;
            s.LPTBase = lptBase(s.LPTPort);
            // Both parallel cases use the same transport object, which holds the port registers
            // and the device file; this flag is the setting in which they differ.
            s.VirtualLPT = FlagSet;
            ready = fifo.open(dir.filePath("lpt1"));
            devices.setLpt(1, dir.filePath("lpt1"));
            link.setTransport(InterfaceParallel, &parallel);
            break;
        case Link::Lan:
            s.Interface = InterfaceLan;
            s.LANPrnIP = {127, 0, 0, 1};
            ready = tcp.start(QHostAddress::LocalHost, 0);
            // Port 0 lets the system pick a free port, so the number is read back after the start.
            // The setting is a signed 16-bit field: port 40000 is stored as -25536, the same 16
            // bits, and gives 40000 again when converted to unsigned.
            s.LANSendPort = static_cast<int16_t>(tcp.port());
            link.setTransport(InterfaceLan, &lan);
            break;
        }
    }

    ~E2ERig() { qunsetenv("VANTELLO_SHIM_TTY"); }

    // A serial transport is registered twice, for sending and for the reply check; the parallel
    // and LAN cases register only the sending side.
    void wire(SerialTransport& serial) {
        link.setTransport(InterfaceSerial, &serial);
        link.setReplyOperations(&serial);
    }

    // Called while pacer is being initialised, so realTime and both clocks must stay declared
    // above pacer. The cast gives the two branches a common type.
    Clock& clock() { return realTime ? static_cast<Clock&>(steadyClock) : fakeClock; }

    // The firmware file, selected as File > Open would.
    void select(const QByteArray& text) {
        const QString path = dir.filePath("firmware.hex");
        QFile file(path);
        // A failed check here returns from this helper only, and the calling test runs on. The
        // file is closed, and so flushed, when the helper returns, before the load starts.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        shared.State.FirmwarePath = path;
        shared.State.BlockSize = static_cast<int32_t>(blockSizeOf(text.size()));
    }

    // Asks the device itself rather than the transport or the link core, so the tests see whether
    // a command really released it, after failures as well as after successes.
    bool linkOpen() const {
        switch (linkKind) {
        case Link::Serial:
            return fakeSerial.isOpen();
        case Link::SerialPty:
            return ttySerial.isOpen();
        case Link::ParallelRegisters:
            return portIo.initialised;
        case Link::ParallelDevice:
            return lpDevice.isOpen();
        case Link::Lan:
            return socket.isConnected();
        }
        // Reached only by a value outside the enumeration; answering "open" makes the tests'
        // closed-link check fail rather than pass unnoticed.
        return true;
    }

    // The state the window must return to after every load, whether it succeeded or failed:
    // controls usable, progress gone, hourglass off and Busy cleared.
    bool unlocked() const {
        return view.startEnabled && view.startVisible && view.menusEnabled &&
               view.serialNoEnabled && view.loadTimeVisible && !view.progressVisible &&
               !pointer.hourglass && !isSet(shared.State.Busy);
    }

    const Link linkKind;
    const bool realTime;
    bool ready = true; // the printer's face could be set up
    QTemporaryDir dir;
    PrinterModel model;

    FakeClock fakeClock;
    TimeLapsePump timeLapse{fakeClock};
    SteadyClock steadyClock;
    QtEventPump eventPump;
    // Takes the clock and pump as a matching pair: the fake clock with the time lapse that drives
    // it, or the steady clock with the plain event pump.
    Pacer pacer{clock(), realTime ? static_cast<EventPump&>(eventPump) : timeLapse};

    Shared shared;
    FakeMessages messages;
    FakePointer pointer;
    FakeLoadView view;

    // Empty when the port and device file below are given it; the constructor body enters the path
    // once the pty or FIFO is open.
    DeviceMap devices; // the simulated printer's pty and FIFO
    FakeSerialPort fakeSerial{fakeClock};
    TermiosSerialPort ttySerial{devices};
    FakePortIo portIo{fakeClock};
    LpDeviceFile lpDevice{devices};
    QtTcpSocketService socket;
    SerialTransport serialOnFake{shared, pacer, fakeSerial};
    SerialTransport serialOnPty{shared, pacer, ttySerial};
    ParallelTransport parallel{shared, pacer, portIo, lpDevice};
    NetworkTransport lan{shared, pacer, socket, messages};

    LinkCore link{shared, messages};
    PrinterCommands commands{shared, pacer, link, messages, pointer, view, &view};
    // Shorthands into commands, so they must be declared after it.
    LoadSequence& sequence = commands.sequence();
    NvClear& nvClear = commands.nvClear();

    // All the faces feed the one model, so a test reads the same report whatever the link. Only
    // the chosen face is attached or opened. Declared after the model, they are destroyed before
    // it.
    SimulatedPrinter printer{model};
    PtyFace pty{model};
    FifoFace fifo{model};
    TcpFace tcp{model};
};

// Shared by the tests that must behave alike on every link; the column name has to match the
// QFETCH in each of them.
void addLinkRows() {
    QTest::addColumn<Link>("link");
    QTest::newRow("serial, reply check on") << Link::Serial;
    QTest::newRow("serial on a pty, reply check on") << Link::SerialPty;
    QTest::newRow("parallel registers") << Link::ParallelRegisters;
    QTest::newRow("parallel device file") << Link::ParallelDevice;
    QTest::newRow("LAN") << Link::Lan;
}
} // namespace

// Each test row builds a fresh rig, runs one command to its end and then checks the messages
// first, since an unexpected message explains a failure better than a byte count.
class TestE2eLinks : public QObject {
    Q_OBJECT
private slots:
    // When this fails, Qt Test runs none of the test functions, so a missing shim gives one clear
    // message instead of failing pty rows.
    void initTestCase() {
        QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains("vantello_tty_shim"),
                 "run through ctest, which preloads the tty shim");
    }

    void wholeLoad_data() { addLinkRows(); }
    void wholeLoad() {
        QFETCH(Link, link);
        E2ERig rig(link);
        QVERIFY(rig.ready);
        rig.select(sample().text);
        rig.sequence.start(rig.view.start());

        QCOMPARE(rig.messages.texts(), QStringList());
        // The CR and LP frames plus the file's text, sent unchanged. The wait is for bytes still
        // in a socket, pty or FIFO when the command returns, which the printer's face reads from
        // the event loop.
        QTRY_COMPARE(rig.model.report().bytesReceived, 2 * FrameSize + sample().text.size());
        verifyWholeLoad(rig.model.report());
        // The checks inside the helper return only from the helper, so the test has to stop
        // itself.
        if (QTest::currentTestFailed())
            return;
        // Accepts minutes padded with a space or not: both "Time:  3m 7sec." and "Time: 12m 7sec."
        // match.
        QVERIFY2(QRegularExpression("^Time: [ \\d]\\d*m \\d+sec\\.$")
                     .match(rig.view.loadTime)
                     .hasMatch(),
                 qPrintable(rig.view.loadTime));
        QCOMPARE(rig.view.progressCaption, QString("100%"));
        QVERIFY(rig.unlocked());
        QVERIFY(!rig.linkOpen());
    }

    void stampAfterLoad_data() { addLinkRows(); }
    void stampAfterLoad() {
        QFETCH(Link, link);
        E2ERig rig(link);
        QVERIFY(rig.ready);
        rig.select(sample().text);
        rig.view.addSerialNo = true;
        rig.view.serialNo = "03X0001";
        rig.sequence.start(rig.view.start());

        QCOMPARE(rig.messages.texts(), QStringList());
        // The stamp is a second small load with its own CR and LP, hence four frames and two
        // images.
        QTRY_COMPARE(rig.model.report().bytesReceived,
                     4 * FrameSize + sample().text.size() + StampImageSize);
        verifyStampedLoad(rig.model.report());
        if (QTest::currentTestFailed())
            return;
        // After a successful stamp the window offers the next number, ready for the next printer.
        QCOMPARE(rig.view.serialNo, QString("03X0002"));
        QVERIFY(rig.unlocked());
        QVERIFY(!rig.linkOpen());
    }

    void nvClear_data() { addLinkRows(); }
    void nvClear() {
        QFETCH(Link, link);
        E2ERig rig(link);
        QVERIFY(rig.ready);
        rig.nvClear.MnuSetFMClearNVBI_Click();

        QCOMPARE(rig.messages.texts(), QStringList());
        // One frame, then the 20 bytes of the printout that the report shows below.
        QTRY_COMPARE(rig.model.report().bytesReceived, FrameSize + 20);
        const PrinterReport report = rig.model.report();
        QCOMPARE(report.nvBitImageClears, 1);
        QVERIFY2(report.toText().contains("\nPrintouts: 1\n  after DB (20 bytes):\n"
                                          "    | NVBI CLEAR\n"),
                 qPrintable(report.toText()));
        QVERIFY(!rig.pointer.hourglass);
        QVERIFY(!rig.linkOpen());
    }

    void misbehaviour_data() {
        QTest::addColumn<Link>("link");
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<qint64>("received");
        const QString openFailed = "Failed the port open or communication.  Code=";
        const QString loadFailed = "Failed the firmware loading.";
        const QString noResponse = "There is no response from printer.";
        const Misbehaviour neverReady{.neverReady = true};
        const Misbehaviour busy{.busyAfterBytes = 1000};

        QTest::newRow("serial: never ready")
            << Link::Serial << neverReady << QStringList{openFailed + "01"} << qint64(0);
        QTest::newRow("serial on a pty: never ready")
            << Link::SerialPty << neverReady << QStringList{openFailed + "01"} << qint64(0);
        QTest::newRow("parallel registers: never ready")
            << Link::ParallelRegisters << neverReady << QStringList{openFailed + "58"} << qint64(0);
        // The count is exact: two frames of 21 bytes and 958 bytes of the file, and nothing more
        // once the printer is busy.
        QTest::newRow("serial: busy after 1000 bytes")
            << Link::Serial << busy << QStringList{loadFailed} << qint64(1000);
        QTest::newRow("serial on a pty: busy after 1000 bytes")
            << Link::SerialPty << busy << QStringList{loadFailed} << qint64(1000);
        QTest::newRow("parallel registers: busy after 1000 bytes")
            << Link::ParallelRegisters << busy << QStringList{loadFailed} << qint64(1000);
        QTest::newRow("serial: no reply") << Link::Serial << Misbehaviour{.noReply = true}
                                          << QStringList{noResponse} << qint64(FrameSize);
        // A wrong byte counts as no answer: the message is the same, and the load ends after the
        // first frame.
        QTest::newRow("serial on a pty: wrong reply byte")
            << Link::SerialPty << Misbehaviour{.wrongReplyByte = 0x42} << QStringList{noResponse}
            << qint64(FrameSize);
        qint64 tenLinesSize = 0;
        // Splitting removes the newline, so one byte is added back for each line.
        for (const QByteArray& line : sample().text.split('\n').first(10))
            tenLinesSize += line.size() + 1;
        // Two messages in this order: the socket error, then the failed load.
        QTest::newRow("LAN: connection dropped after 10 lines")
            << Link::Lan << Misbehaviour{.dropAfterLines = 10}
            << QStringList{"LAN Port ERROR!!  Number= 1\r\nThe remote host closed the connection",
                           loadFailed}
            << 2 * FrameSize + tenLinesSize;
    }
    void misbehaviour() {
        QFETCH(Link, link);
        QFETCH(Misbehaviour, misbehaviour);
        QFETCH(QStringList, messages);
        QFETCH(qint64, received);
        E2ERig rig(link, misbehaviour);
        QVERIFY(rig.ready);
        rig.select(sample().text);
        rig.sequence.start(rig.view.start());

        QCOMPARE(rig.messages.texts(), messages);
        QTRY_COMPARE(rig.model.report().bytesReceived, received);
        // The load may stop in the middle of a record, but nothing that arrived may have been
        // damaged.
        QCOMPARE(rig.model.report().recordsRefused, 0);
        // The time is shown only for a completed load.
        QCOMPARE(rig.view.loadTime, QString());
        QVERIFY(rig.unlocked());
        QVERIFY(!rig.linkOpen());
    }

    // The production clock and event loop: the 2000 ms connection wait and the 5000 ms after
    // EU pass for real while the printer takes the frame and the printout.
    void nvClearOverLanOnTheRealClock() {
        // Selects the steady clock and the real event pump, so this test takes at least the seven
        // seconds of the two waits.
        E2ERig rig(Link::Lan, {}, Time::Real);
        QVERIFY(rig.ready);
        rig.nvClear.MnuSetFMClearNVUser_Click();

        QCOMPARE(rig.messages.texts(), QStringList());
        QTRY_COMPARE(rig.model.report().bytesReceived, FrameSize + 37);
        const PrinterReport report = rig.model.report();
        QCOMPARE(report.frames, QStringList{"EU"});
        QCOMPARE(report.nvUserClears, 1);
        QVERIFY2(report.toText().contains("\n    | NVUSER CLEAR\n"), qPrintable(report.toText()));
        QVERIFY(!rig.linkOpen());
    }
};

// Needs an event loop for the sockets but no display, so it runs on a core application.
QTEST_GUILESS_MAIN(TestE2eLinks)
#include "tst_e2e_links.moc"
