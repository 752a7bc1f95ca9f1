// vantello-printer-sim as a user runs it: its command line, the report it prints when
// stopped by SIGTERM or SIGINT, the JSON report, the serial face on a pty and its answers, the
// sample firmware file and its refusals.
#include "BuildConfig.h"
#include "sim/SampleFirmware.h"
#include "sim/SimOptions.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Builds one command frame: ESC Z, the command letters, then the access string from the build
// configuration. The byte total that reportWhenStopped expects depends on the length of that
// string.
QByteArray frame(const char* letters) {
    return QByteArray("\x1b\x5a") + letters + BuildConfig::AccessString;
}

// Three S-records, 33 + 27 + 13 = 73 bytes with their line feeds. The S2 record puts the seven
// characters 03X0001 at address 0FFFD0, and the report test expects them back as the serial
// number. Changing a digit means working out the checksum at the end of that line again.
const QByteArray StampImage("S00E000052202020202020204D4F54CF\n"
                            "S20B0FFFD0303358303030319A\n"
                            "S804050000F6\n");
// Five control bytes, ten characters and five line feeds make 20 bytes, the count the report test
// expects after DB. The control bytes are written in hex because one of them is zero, which would
// end a plain C string early.
const QByteArray BitImagePrintout =
    QByteArray::fromHex("1D2F000A0A") + "NVBI CLEAR" + QByteArray(5, '\n');

// Whoever runs the tests has to set the variable. Without it the path becomes
// /vantello-printer-sim, directly under the root directory.
QString simProgram() {
    return qEnvironmentVariable("VANTELLO_BIN_DIR") + "/vantello-printer-sim";
}

// The program with its log (stderr) as the channel to wait on.
struct Sim {
    // Starting is asynchronous, so a test has to wait for a log line or for the end of the process
    // before it relies on the program. With stderr as the read channel, waitForReadyRead wakes on
    // log output; stdout is still collected and can be read after the program has stopped.
    explicit Sim(const QStringList& arguments) {
        process.setReadChannel(QProcess::StandardError);
        process.start(simProgram(), arguments);
    }
    // A failed QVERIFY or QCOMPARE returns early from the test function, so the program may still
    // be running here. Killing it and waiting for its end keeps it from outliving its test and
    // holding on to a port.
    ~Sim() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Waits until the log holds the text.
    bool waitForLog(const QString& text) {
        // Text already read stays in the log, so a line that arrived during an earlier wait is
        // found at once, and waits need not follow the order of the lines. The ten seconds limit
        // the whole wait, not a single read.
        const QDeadlineTimer deadline(10000);
        while (!log.contains(text)) {
            if (deadline.hasExpired())
                return false;
            // The end of the process is noted before the read below, so output it left behind is
            // still taken in before the loop gives up. This also lets tests call waitForLog after
            // the program has exited. The short 100 ms slices let the deadline be checked while
            // the log is silent.
            const bool ended =
                !process.waitForReadyRead(100) && process.state() == QProcess::NotRunning;
            log += QString::fromLocal8Bit(process.readAllStandardError());
            if (ended)
                return log.contains(text);
        }
        return true;
    }
    // Looks only at what waitForLog has read so far, so wait for the pseudo-terminal line first.
    // Without that line the path is empty, and opening it fails.
    QString ptyPath() const {
        const auto match = QRegularExpression("Serial: pseudo-terminal (\\S+)").match(log);
        return match.hasMatch() ? match.captured(1) : QString();
    }
    // The simulator is mostly started with port 0, so the port it really got has to be taken from
    // the log. The result is 0 while no matching line has been read.
    quint16 lanPort() const {
        const auto match = QRegularExpression("on 127\\.0\\.0\\.1:(\\d+)").match(log);
        return match.hasMatch() ? match.captured(1).toUShort() : 0;
    }
    // Call this only once a log line has shown that the program runs: processId() is 0 for a
    // process that is not running, and kill() with 0 signals the caller's own process group. True
    // means that the signal was sent and the program ended within ten seconds; how it ended is for
    // the caller to check.
    bool stop(int signalNumber) {
        return ::kill(process.processId(), signalNumber) == 0 && process.waitForFinished(10000);
    }

    QProcess process;
    QString log;
};

// Flattens the options into one string, so that a table row can compare them in a single step and
// a failure shows them side by side. Each arg() call fills the lowest-numbered markers left, so
// the calls have to follow the order %1 to %16. The read rate and the pause are not included;
// slowReaderOptions checks those.
QString described(const SimOptions& o) {
    const Misbehaviour& m = o.misbehaviour;
    return QStringLiteral("lan=%1/%2 fifo=%3 json=%4 sample=%5/%6 never=%7 busy=%8 drop=%9 "
                          "refuse=%10 noread=%11 help=%12 pty=%13 reply=%14/%15/%16")
        .arg(o.lan.host.toString())
        .arg(o.lan.port)
        .arg(o.lptFifo, o.jsonFile, o.writeSample)
        .arg(o.sampleSize)
        .arg(m.neverReady)
        .arg(m.busyAfterBytes)
        .arg(m.dropAfterLines)
        .arg(m.refuseConnections)
        .arg(m.acceptNeverRead)
        .arg(o.help)
        .arg(o.pty)
        .arg(o.reply)
        .arg(m.noReply)
        .arg(m.wrongReplyByte);
}
} // namespace

// Qt Test runs a slot once for each row of the matching _data slot, and each row starts its own
// simulator where it needs one. The option tests call the parser directly, without a process.
class TestSimProgram : public QObject {
    Q_OBJECT
private slots:
    void options_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("result");
        // What an empty command line gives. Other rows replace only the part their option changes,
        // so they also check that the rest keeps its default. Here -1 stands for a limit or byte
        // that was not set.
        const QString plain = "lan=127.0.0.1/9100 fifo= json= sample=/16384 never=0 busy=-1 "
                              "drop=-1 refuse=0 noread=0 help=0 pty=0 reply=0/0/-1";
        QTest::newRow("defaults") << QStringList{} << plain;
        QTest::newRow("any free port")
            << QStringList{"--lan", "127.0.0.1:0"} << QString(plain).replace("9100", "0");
        QTest::newRow("localhost")
            << QStringList{"--lan", "localhost:9101"} << QString(plain).replace("9100", "9101");
        QTest::newRow("other loopback address") << QStringList{"--lan", "127.0.0.2:9100"}
                                                << QString(plain).replace("127.0.0.1", "127.0.0.2");
        QTest::newRow("IPv6 loopback")
            << QStringList{"--lan", "[::1]:9100"} << QString(plain).replace("127.0.0.1", "::1");
        QTest::newRow("faces and report")
            << QStringList{"--lpt-fifo", "/tmp/lpt1", "--json", "r.json"}
            << QString(plain).replace("fifo=", "fifo=/tmp/lpt1").replace("json=", "json=r.json");
        // Here busy=0 differs from the default -1: zero is a real limit, busy from the start, and
        // must not be taken for the option being absent.
        QTest::newRow("misbehaviours")
            << QStringList{"--never-ready",
                           "--busy-after",
                           "0",
                           "--drop-after-lines",
                           "7",
                           "--refuse-connections",
                           "--accept-never-read"}
            << "lan=127.0.0.1/9100 fifo= json= sample=/16384 never=1 busy=0 drop=7 refuse=1 "
               "noread=1 help=0 pty=0 reply=0/0/-1";
        // The replaced text covers both fields, since "reply=0" and "pty=0" sit next to each other
        // in the description.
        QTest::newRow("serial face answering")
            << QStringList{"--pty", "--reply"}
            << QString(plain).replace("pty=0 reply=0", "pty=1 reply=1");
        QTest::newRow("serial face answering nothing")
            << QStringList{"--pty", "--reply", "--no-reply"}
            << QString(plain).replace("pty=0 reply=0/0", "pty=1 reply=1/1");
        // Hex 4f is 4 * 16 + 15 = 79. The reply flag turns to 1 although --reply was not given.
        QTest::newRow("a wrong answer is an answer")
            << QStringList{"--wrong-reply", "4f"}
            << QString(plain).replace("reply=0/0/-1", "reply=1/0/79");
        QTest::newRow("sample") << QStringList{"--write-sample", "s.hex", "--sample-size", "100"}
                                << QString(plain).replace("sample=/16384", "sample=s.hex/100");
        QTest::newRow("help") << QStringList{"-h"} << QString(plain).replace("help=0", "help=1");

        // From here on the rows expect a refusal, and the result column holds the error text
        // instead of a description.
        const QString notLoopback = "--lan: %1 is not a loopback address; the simulator listens "
                                    "only where no other machine can reach it";
        QTest::newRow("another machine")
            << QStringList{"--lan", "192.168.1.5:9100"} << notLoopback.arg("192.168.1.5");
        QTest::newRow("every IPv4 address")
            << QStringList{"--lan", "0.0.0.0:9100"} << notLoopback.arg("0.0.0.0");
        QTest::newRow("every IPv6 address")
            << QStringList{"--lan", "[::]:9100"} << notLoopback.arg("::");
        // The name appears unchanged in the message: names other than localhost are refused as
        // they stand, so the outcome does not depend on the network.
        QTest::newRow("a host name is not looked up")
            << QStringList{"--lan", "printer.example:9100"} << notLoopback.arg("printer.example");
        QTest::newRow("no port") << QStringList{"--lan", "127.0.0.1"}
                                 << "--lan needs HOST:PORT, not \"127.0.0.1\"";
        QTest::newRow("port too big") << QStringList{"--lan", "127.0.0.1:65536"}
                                      << "--lan needs HOST:PORT, not \"127.0.0.1:65536\"";
        // The upper limit is the largest signed 64-bit number. The lower one is 0, so the -1 that
        // marks the option as absent cannot be given by hand.
        QTest::newRow("negative busy") << QStringList{"--busy-after", "-1"}
                                       << "--busy-after needs a whole number from 0 to "
                                          "9223372036854775807";
        QTest::newRow("drop after no lines") << QStringList{"--drop-after-lines", "0"}
                                             << "--drop-after-lines needs a whole number from 1 "
                                                "to 2147483647";
        // 1048528 is 0FFFD0 in hex, the address of the serial number in StampImage. An image of
        // that size starting at address 0 ends just below it; one byte more would overlap.
        QTest::newRow("sample past the serial-number area")
            << QStringList{"--sample-size", "1048529"}
            << "--sample-size needs a whole number from 1 to 1048528";
        // The value would fit in a byte, but the option insists on exactly two digits.
        QTest::newRow("wrong reply of three digits")
            << QStringList{"--wrong-reply", "041"}
            << "--wrong-reply needs a byte as two hex digits, not \"041\"";
        // The -1 has to reach the option as its value, not be read as another option, for this
        // message to appear.
        QTest::newRow("wrong reply not in hex")
            << QStringList{"--wrong-reply", "-1"}
            << "--wrong-reply needs a byte as two hex digits, not \"-1\"";
        QTest::newRow("unknown option") << QStringList{"--serial"} << "Unknown option 'serial'.";
        QTest::newRow("stray argument") << QStringList{"9100"} << "unexpected argument \"9100\"";
    }
    void options() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, result);
        QString error;
        // The parser expects the program name as the first argument, as on a real command line, so
        // it is put in front of the row's own.
        const auto options =
            parseSimOptions(QStringList{"vantello-printer-sim"} + arguments, &error);
        QCOMPARE(options ? described(*options) : error, result);
    }

    // The slow reader and the pause: "rate/bytes/ms" as read, or the refusal.
    void slowReaderOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("result");
        QTest::newRow("neither") << QStringList{} << "-1/-1/0";
        QTest::newRow("1,280 bytes/s") << QStringList{"--read-rate", "1280"} << "1280/-1/0";
        // The pause is given in seconds and kept in milliseconds: 30 becomes 30000.
        QTest::newRow("a 30 s pause after 20,000 bytes")
            << QStringList{"--pause-after", "20000:30"} << "-1/20000/30000";
        QTest::newRow("no rate") << QStringList{"--read-rate", "0"}
                                 << "--read-rate needs a whole number from 1 to 2147483647";
        QTest::newRow("a pause without its seconds")
            << QStringList{"--pause-after", "20000"}
            << "--pause-after needs BYTES:SECONDS, not \"20000\"";
    }
    void slowReaderOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, result);
        QString error;
        const auto options =
            parseSimOptions(QStringList{"vantello-printer-sim"} + arguments, &error);
        // When parsing fails, a default Misbehaviour only keeps the expression below valid; the
        // error text is what gets compared.
        const Misbehaviour m = options ? options->misbehaviour : Misbehaviour{};
        QCOMPARE(options ? QString("%1/%2/%3").arg(m.readRate).arg(m.pauseAfterBytes).arg(m.pauseMs)
                         : error,
                 result);
    }

    void reportWhenStopped_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("stoppedBy");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "Stopped by SIGTERM";
        QTest::newRow("SIGINT") << int(SIGINT) << "Stopped by SIGINT";
    }
    void reportWhenStopped() {
        QFETCH(int, signalNumber);
        QFETCH(QString, stoppedBy);
        QTemporaryDir dir;
        const QString fifo = dir.filePath("lpt1");
        const QString json = dir.filePath("report.json");
        // The FIFO path does not exist yet in the fresh directory, so the simulator has to create
        // it. The directory is declared before sim and therefore outlives it.
        Sim sim({"--lan", "127.0.0.1:0", "--lpt-fifo", fifo, "--json", json});
        // The next step takes the port from the log without waiting, so this relies on the LAN
        // line being logged before the parallel one.
        QVERIFY2(sim.waitForLog("Parallel: reading " + fifo), qPrintable(sim.log));
        QVERIFY(sim.lanPort() != 0);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, sim.lanPort());
        QVERIFY(client.waitForConnected(5000));
        client.write(frame("CR") + frame("LP") + StampImage);
        QVERIFY(client.waitForBytesWritten(5000));
        client.disconnectFromHost();
        // The connection has to be finished before the FIFO is used. Otherwise the two inputs
        // could overlap, and the order CR LP DB in the report would not be certain.
        QVERIFY2(sim.waitForLog("LAN: connection closed"), qPrintable(sim.log));

        QFile device(fifo);
        // Opening a FIFO for writing blocks until a reader has it open, which the earlier wait for
        // the parallel line provides. Unbuffered, the bytes go out with the write itself.
        QVERIFY(device.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        device.write(frame("DB") + BitImagePrintout);
        device.close();
        QVERIFY2(sim.waitForLog("Parallel: device file closed by the writer"), qPrintable(sim.log));

        QVERIFY(sim.stop(signalNumber));
        // A process that dies from a signal counts as CrashExit, so NormalExit with code 0 shows
        // that the simulator handled the signal and finished by itself.
        QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process.exitCode(), 0);
        QVERIFY(sim.waitForLog(stoppedBy));
        QVERIFY(sim.log.contains("Serial number stamped: 03X0001"));
        const QString report = QString::fromLocal8Bit(sim.process.readAllStandardOutput());
        // The total is 73 bytes of image, 20 of printout and three frames: 156 - 93 = 63, or 21
        // bytes a frame. A change in the length of the access string changes it, here and in the
        // JSON check below.
        QVERIFY2(report.startsWith("Vantello printer simulator report\n"
                                   "Bytes received: 156\n"
                                   "Command frames: 3 (CR LP DB)\n"),
                 qPrintable(report));
        QVERIFY(report.contains("\nSerial number: 03X0001\n"));
        QVERIFY(report.contains("\nNV bit image cleared: 1 time\n"));
        QVERIFY(report.contains("\n  after DB (20 bytes):\n    | NVBI CLEAR\n"));
        // The simulator removes the FIFO it made when it stops.
        QVERIFY(!QFile::exists(fifo));

        QFile jsonFile(json);
        QVERIFY(jsonFile.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(jsonFile.readAll()).object();
        QCOMPARE(object["serialNumber"].toString(), QString("03X0001"));
        QCOMPARE(object["bytesReceived"].toInt(), 156);
        QCOMPARE(object["nvBitImageClears"].toInt(), 1);
    }

    void misbehaviourSwitchReachesTheLan() {
        Sim sim({"--lan", "127.0.0.1:0", "--refuse-connections"});
        QVERIFY2(sim.waitForLog("LAN: refusing connections on 127.0.0.1:"), qPrintable(sim.log));
        QTcpSocket client;
        // The spy is set up before connecting, so that a refusal that comes at once is not missed.
        QSignalSpy errors(&client, &QAbstractSocket::errorOccurred);
        client.connectToHost(QHostAddress::LocalHost, sim.lanPort());
        // Connecting is asynchronous; QTRY_COMPARE keeps the event loop running until the error
        // arrives.
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(client.error(), QAbstractSocket::ConnectionRefusedError);
        QVERIFY(sim.stop(SIGTERM));
        QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
        const QByteArray report = sim.process.readAllStandardOutput();
        QVERIFY2(report.contains("\nBytes received: 0\n"), report.constData());
    }

    void serialFaceOnAPty_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("--reply") << QStringList{"--reply"} << QByteArray("A");
        // Hex 42 is the letter B, where a plain --reply gives A.
        QTest::newRow("--wrong-reply 42") << QStringList{"--wrong-reply", "42"} << QByteArray("B");
        // Both switches are given, and --no-reply wins: the expected answer is empty.
        QTest::newRow("--no-reply") << QStringList{"--reply", "--no-reply"} << QByteArray();
    }
    void serialFaceOnAPty() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, answer);
        Sim sim(QStringList{"--lan", "127.0.0.1:0", "--pty"} + arguments);
        QVERIFY2(sim.waitForLog("Serial: pseudo-terminal /dev/"), qPrintable(sim.log));
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK
        // keeps a read from hanging when no byte comes.
        const int slave = ::open(QFile::encodeName(sim.ptyPath()).constData(),
                                 O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(slave >= 0);
        // Closes the descriptor on early returns too, and before sim is destroyed, as it was
        // declared later.
        const auto closeSlave = qScopeGuard([slave] { ::close(slave); });
        winsize size{};
        QCOMPARE(::ioctl(slave, TIOCGWINSZ, &size), 0);
        QCOMPARE(size.ws_xpixel, 1); // DSR, as the tests' tty shim reads it

        const QByteArray cr = frame("CR");
        QCOMPARE(::write(slave, cr.constData(), cr.size()), cr.size());
        QVERIFY2(sim.waitForLog("Command CR"), qPrintable(sim.log));
        QByteArray received;
        // Silence can only be shown by waiting it out, so an empty answer gets a short 200 ms. An
        // expected byte gets up to five seconds but ends the loop as soon as it arrives.
        const QDeadlineTimer deadline(answer.isEmpty() ? 200 : 5000);
        // The minimum of 1 makes the loop run for an empty answer as well; with 0 it would end at
        // once and an unwanted byte would go unseen.
        while (received.size() < qMax<qsizetype>(answer.size(), 1) && !deadline.hasExpired()) {
            pollfd p{slave, POLLIN, 0};
            char byte = 0;
            if (::poll(&p, 1, 20) > 0 && ::read(slave, &byte, 1) == 1)
                received.append(byte);
        }
        QCOMPARE(received, answer);

        QVERIFY(sim.stop(SIGTERM));
        const QByteArray report = sim.process.readAllStandardOutput();
        QVERIFY2(report.contains("\nCommand frames: 1 (CR)\n"), report.constData());
    }

    void neverReadyShowsOnThePty() {
        Sim sim({"--lan", "127.0.0.1:0", "--pty", "--never-ready"});
        QVERIFY2(sim.waitForLog("Serial: pseudo-terminal /dev/"), qPrintable(sim.log));
        const int slave = ::open(QFile::encodeName(sim.ptyPath()).constData(),
                                 O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(slave >= 0);
        winsize size{};
        // The call's result matters here: size starts zeroed, so a failed ioctl would look just
        // like the 0 expected below.
        QCOMPARE(::ioctl(slave, TIOCGWINSZ, &size), 0);
        ::close(slave);
        QCOMPARE(size.ws_xpixel, 0);
    }

    void refusesToStart_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Exit code 2 goes with a refused command line, and 1 with options that parse but cannot
        // be carried out.
        QTest::newRow("another machine")
            << QStringList{"--lan", "192.168.1.5:9100"} << 2
            << "vantello-printer-sim: --lan: 192.168.1.5 is not a loopback address";
        // The simulator's own binary serves as a regular file that is sure to exist if the test
        // can run at all. Port 0 keeps the LAN side from being the reason for the failure.
        QTest::newRow("FIFO path is a regular file")
            << QStringList{"--lan", "127.0.0.1:0", "--lpt-fifo", simProgram()} << 1
            << "vantello-printer-sim: parallel: " + simProgram() + " is not a FIFO";
    }
    void refusesToStart() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        Sim sim(arguments);
        QVERIFY(sim.process.waitForFinished(10000));
        QCOMPARE(sim.process.exitCode(), exitCode);
        // The process has already ended, so this only collects what is left on stderr. Stdout must
        // stay empty: a start that was refused prints no report.
        QVERIFY2(sim.waitForLog(message), qPrintable(sim.log));
        QCOMPARE(sim.process.readAllStandardOutput(), QByteArray());
    }

    void portInUse() {
        QTcpServer holder;
        // The system picks a free port, and holder keeps it taken until the test returns, so the
        // simulator cannot get it.
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        Sim sim({"--lan", QStringLiteral("127.0.0.1:%1").arg(holder.serverPort())});
        QVERIFY(sim.process.waitForFinished(10000));
        QCOMPARE(sim.process.exitCode(), 1);
        // The reason after the last colon is left out of the comparison.
        QVERIFY2(sim.waitForLog(QStringLiteral("vantello-printer-sim: LAN 127.0.0.1:%1: ")
                                    .arg(holder.serverPort())),
                 qPrintable(sim.log));
    }

    void writesSampleFirmware() {
        QTemporaryDir dir;
        const QString path = dir.filePath("sample.hex");
        QProcess sim;
        // No signal is needed: with --write-sample the program writes the file and exits by
        // itself. No size is given, so this also covers the default of 16384.
        sim.start(simProgram(), {"--write-sample", path});
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitCode(), 0);
        const SampleFirmware expected = makeSampleFirmware(16384);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected.text);
        // 39992 is 42 for the S0 line, 512 * 78 = 39936 for the data and 14 for the S8 line. The
        // CRC is padded to eight digits, so leading zeros are not lost.
        QCOMPARE(
            QString::fromLocal8Bit(sim.readAllStandardOutput()),
            QStringLiteral("Wrote %1 (39992 bytes): image of 16384 bytes at 000000, CRC-32 %2\n")
                .arg(path, QString::number(expected.crc32, 16).rightJustified(8, '0').toUpper()));
    }
};

// The sockets and QProcess need an application object, but no GUI.
QTEST_GUILESS_MAIN(TestSimProgram)
#include "tst_sim_program.moc"
