// The console loader against simulated printers over real loopback TCP connections: a batch of
// three in-process on the fake clock (a time-lapse of the real event loop) with one printer
// dropping the connection mid-load, and the window's misbehaviour rows of slow, pausing and dead
// printers; over the simulator's pseudo-terminal behind a USB adapter model (the preloaded tty
// shim), written byte by byte and line by line; and the real program in the process
// environments a production line and careless hands give it: stopped by SIGINT, SIGTERM and
// SIGHUP, its output on a pipe closed early, on a stopped terminal, one never read or a full
// disk, started with its standard descriptors closed, interrupted while the printer lags behind
// or after its results, a second loader on the same printer and a planted lock file.
#include "E2ESample.h"
#include "PtyPair.h"
#include "StringOutput.h"
#include "TimeLapsePump.h"
#include "cli/CliRun.h"
#include "platform/LinkLock.h"
#include "sim/PrinterModel.h"
#include "sim/PtyFace.h"
#include "sim/TcpFace.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {
std::unique_ptr<TargetPlatform> timeLapsePlatform(int) {
    auto clock = std::make_unique<FakeClock>();
    auto pump = std::make_unique<TimeLapsePump>(*clock);
    return std::make_unique<LinkPlatform>(std::move(clock), std::move(pump));
}

QString crcText(uint32_t crc) {
    return QString::number(crc, 16).rightJustified(8, '0').toUpper();
}

// The writes the tty shim recorded, one line of hex each.
QList<QByteArray> writesIn(const QString& path) {
    QFile file(path);
    QList<QByteArray> writes;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                writes << QByteArray::fromHex(line);
    return writes;
}

QList<QJsonObject> jsonLines(const QString& text) {
    QList<QJsonObject> objects;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        objects << QJsonDocument::fromJson(line.toUtf8()).object();
    return objects;
}

QString cliProgram() {
    return qEnvironmentVariable("VANTELLO_BIN_DIR") + "/vantello-cli";
}

// A simulated printer on a free loopback port that notes its connections' comings and goings.
struct LanPrinter {
    LanPrinter() {
        model.setLog([this](const QString& event) { events << event; });
        started = face.start(QHostAddress::LocalHost, 0);
    }
    QString address() const { return QString("127.0.0.1:%1").arg(face.port()); }
    bool closed() const { return events.contains("LAN: connection closed"); }

    PrinterModel model;
    TcpFace face{model};
    QStringList events;
    bool started = false;
};

// A printer with a 4 KiB input buffer that reads nothing until the test does: its connection
// stays a bare descriptor.
class StalledPrinter : public QTcpServer {
public:
    StalledPrinter() {
        const int inputBuffer = 4096;
        started = listen(QHostAddress::LocalHost, 0) &&
                  ::setsockopt(static_cast<int>(socketDescriptor()), SOL_SOCKET, SO_RCVBUF,
                               &inputBuffer, sizeof inputBuffer) == 0;
    }
    ~StalledPrinter() override {
        if (connection >= 0)
            ::close(connection);
    }
    // Bytes that have reached the printer and wait in its input buffer.
    int waiting() const {
        int bytes = 0;
        ::ioctl(connection, FIONREAD, &bytes);
        return bytes;
    }
    // Reads until the sender has closed or reset the connection, or nothing comes for 2 s.
    qint64 readToTheEnd() const {
        qint64 total = 0;
        pollfd reader{connection, POLLIN, 0};
        while (::poll(&reader, 1, 2000) == 1) {
            char buffer[4096];
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break;
            total += n;
        }
        return total;
    }

    int connection = -1;
    bool started = false;

protected:
    void incomingConnection(qintptr descriptor) override {
        connection = static_cast<int>(descriptor);
    }
};
} // namespace

Q_DECLARE_METATYPE(Misbehaviour)

class TestE2ECli : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString samplePath_;

private slots:
    void initTestCase() {
        samplePath_ = dir_.filePath("sample.hex");
        QFile f(samplePath_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sample().text);
    }

    void batchOfThreeWithOneDropped() {
        std::array<PrinterModel, 3> models;
        Misbehaviour drop;
        drop.dropAfterLines = 100;
        models[1].setMisbehaviour(drop);
        std::vector<std::unique_ptr<TcpFace>> faces;
        QStringList arguments{"load", samplePath_, "--serial-no", "03X0001", "--json"};
        for (PrinterModel& model : models) {
            faces.push_back(std::make_unique<TcpFace>(model));
            QVERIFY(faces.back()->start(QHostAddress::LocalHost, 0));
            arguments << "--lan" << QString("127.0.0.1:%1").arg(faces.back()->port());
        }

        QString outText;
        QTextStream out(&outText);
        StringOutput err;
        CliRun cli({out, err, false, dir_.path(), timeLapsePlatform, DeviceMap::fromEnvironment()});
        QCOMPARE(cli.run(arguments), 1);

        verifyStampedLoad(models[0].report());
        const PrinterReport third = models[2].report();
        QCOMPARE(third.frames, (QStringList{"CR", "LP", "CR", "LP"}));
        QCOMPARE(third.serialNumbers, QStringList{"03X0003"});
        QCOMPARE(third.image.value(0).bytes, sample().image);
        const PrinterReport dropped = models[1].report();
        QVERIFY(dropped.serialNumbers.isEmpty());
        QVERIFY(dropped.recordsAccepted < 514);

        const QList<QJsonObject> json = jsonLines(outText);
        QCOMPARE(json.size(), 3);
        const QStringList results{"ok", "failed", "ok"};
        const QStringList numbers{"03X0001", "", "03X0003"}; // "": null
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(json[i]["target"].toString(),
                     QString("lan:127.0.0.1:%1").arg(faces[i]->port()));
            QCOMPARE(json[i]["result"].toString(), results[i]);
            QCOMPARE(json[i]["serial_no"].isNull(), numbers[i].isEmpty());
            QCOMPARE(json[i]["serial_no"].toString(), numbers[i]);
            QCOMPARE(json[i]["file_crc32"].toString(), crcText(sample().crc32));
        }
        QCOMPARE(json[0]["lines_sent"].toInt(), 514);
        QVERIFY(!json[1]["message"].toString().isEmpty());
        QVERIFY2(err.text().contains(
                     QString("lan:127.0.0.1:%1: serial no. 03X0002").arg(faces[1]->port())),
                 qPrintable(err.text()));
    }

    // The printer's times run on the real clock, the loader's under the 100x time lapse:
    // 128,000 bytes/s and 300 ms stand for 1,280 bytes/s and a 30 s flash erase. A printer
    // whose load failed is never stamped.
    void slowAndPausingPrintersLoadDeadOnesFail_data() {
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("code");
        QTest::newRow("reads 1,280 bytes/s") << Misbehaviour{.readRate = 128000} << "ok" << 0;
        QTest::newRow("pauses 30 s after 20,000 bytes")
            << Misbehaviour{.pauseAfterBytes = 20000, .pauseMs = 300} << "ok" << 0;
        QTest::newRow("stops reading for good")
            << Misbehaviour{.acceptNeverRead = true} << "failed" << 1;
    }
    void slowAndPausingPrintersLoadDeadOnesFail() {
        QFETCH(Misbehaviour, misbehaviour);
        QFETCH(QString, result);
        QFETCH(int, code);
        PrinterModel model;
        model.setMisbehaviour(misbehaviour);
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        QString outText;
        QTextStream out(&outText);
        StringOutput err;
        CliRun cli({out, err, false, dir_.path(), timeLapsePlatform, DeviceMap::fromEnvironment()});
        QCOMPARE(cli.run({"load", samplePath_, "--json", "--serial-no", "03X0001", "--lan",
                          QString("127.0.0.1:%1").arg(face.port())}),
                 code);

        const QJsonObject json = jsonLines(outText).value(0);
        QCOMPARE(json["result"].toString(), result);
        QCOMPARE(json["load"].toString(), result);
        if (code != 0) {
            QVERIFY(json["stamp"].isNull());
            QVERIFY(json["serial_no"].isNull());
            return;
        }
        QCOMPARE(json["stamp"].toString(), QString("ok"));
        QCOMPARE(json["lines_sent"].toInt(), 514);
        QTRY_COMPARE(model.report().serialNumbers, QStringList{"03X0001"});
        verifyStampedLoad(model.report());
    }

    // The same bytes reach the printer either way; line by line is one write per frame and
    // per firmware line. A pty is no USB device, so auto writes it byte by byte.
    void serialWriteWaysPutTheSameBytesOnTheWire() {
        QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains("vantello_tty_shim"),
                 "run through ctest, which preloads the tty shim");
        // Small (and so below the size a load accepts unforced): each byte written alone waits
        // for a USB frame of a millisecond.
        const SampleFirmware small = makeSampleFirmware(512);
        const QString path = dir_.filePath("small.hex");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(small.text) == small.text.size());
        f.close();
        const qsizetype lines = small.text.count('\n');

        QMap<QString, QList<QByteArray>> writes;
        for (const QString way : {"byte", "line", "auto"}) {
            PrinterModel model;
            PtyFace pty(model);
            QVERIFY(pty.open());
            const QString wire = dir_.filePath("wire-" + way);
            qputenv("VANTELLO_SHIM_TTY", pty.slavePath().toLocal8Bit());
            qputenv("VANTELLO_SHIM_LINE", "usb");
            qputenv("VANTELLO_SHIM_WIRE", wire.toLocal8Bit());
            QString outText;
            QTextStream out(&outText);
            StringOutput err;
            CliRun cli(
                {out, err, false, dir_.path(), timeLapsePlatform, DeviceMap::fromEnvironment()});
            const int code = cli.run({"load", path, "--serial", pty.slavePath(), "--baud", "115200",
                                      "--serial-write", way, "--json", "--force"});
            for (const char* name :
                 {"VANTELLO_SHIM_TTY", "VANTELLO_SHIM_LINE", "VANTELLO_SHIM_WIRE"})
                qunsetenv(name);
            QVERIFY2(code == 0, qPrintable(err.text()));
            QCOMPARE(jsonLines(outText).value(0)["result"].toString(), QString("ok"));
            const PrinterReport report = model.report();
            QCOMPARE(report.frames, (QStringList{"CR", "LP"}));
            QCOMPARE(report.imageCrc32(), small.crc32);
            writes[way] = writesIn(wire);
        }
        QCOMPARE(writes["line"].join(), writes["byte"].join());
        QCOMPARE(writes["auto"], writes["byte"]);
        QCOMPARE(writes["byte"].size(), writes["byte"].join().size());
        QCOMPARE(writes["line"].size(), 2 + lines);
        QCOMPARE(writes["line"][0].size(), FrameSize);
        QVERIFY(writes["line"][2].startsWith(small.text.split('\n').first()));
        QVERIFY(writes["line"][2].endsWith('\n'));
    }

    void theProgramStopsOnASignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("stoppedTerminal"); // stderr on a terminal stopped by XOFF
        QTest::newRow("Ctrl+C") << SIGINT << false;
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGHUP") << SIGHUP << false;
        QTest::newRow("SIGTERM, stderr on a stopped terminal") << SIGTERM << true;
    }
    void theProgramStopsOnASignal() {
        QFETCH(int, signalNumber);
        QFETCH(bool, stoppedTerminal);
        LanPrinter printer;
        QVERIFY(printer.started);
        PtyPair terminal;
        QVERIFY(terminal.ok());
        QProcess cli;
        if (stoppedTerminal) {
            QCOMPARE(::tcflow(terminal.slave(), TCOOFF), 0);
            cli.setChildProcessModifier([&terminal] { ::dup2(terminal.slave(), STDERR_FILENO); });
        }
        cli.start(cliProgram(), {"load", samplePath_, "--lan", printer.address(), "--json"});
        QVERIFY(cli.waitForStarted());
        // Stopped inside the 5 s pause after the CR frame.
        QTRY_COMPARE_WITH_TIMEOUT(printer.model.report().frames, QStringList{"CR"}, 10000);
        ::kill(static_cast<pid_t>(cli.processId()), signalNumber);
        // The link closes at once, whatever the terminal does.
        QTRY_VERIFY_WITH_TIMEOUT(printer.closed(), 2000);
        QCOMPARE(::tcflow(terminal.slave(), TCOON), 0);
        QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 10000);
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 130);
        const QList<QJsonObject> json = jsonLines(QString::fromUtf8(cli.readAllStandardOutput()));
        QCOMPARE(json.value(0)["result"].toString(), QString("interrupted"));
        QCOMPARE(json.value(0)["lines_sent"].toInt(), 0);
        // The printer saw only the one frame.
        QCOMPARE(printer.model.report().bytesReceived, qint64(21));
        QCOMPARE(printer.model.report().frames, QStringList{"CR"});
    }

    // Loads started at once, each where its output or its descriptors are in a bad way: each
    // printer gets the whole load; what the output costs is the output, or the exit code when
    // the results are lost.
    void aCarelessEnvironmentCostsOutputNeverALoad() {
        struct Case {
            const char* name;
            std::function<void()> inChild; // run in the program's process before it starts
            int exitCode;
            bool json; // its results reach stdout
        };
        int closedPipe[2];
        QCOMPARE(::pipe2(closedPipe, O_CLOEXEC), 0);
        ::close(closedPipe[0]);
        PtyPair terminal;
        QVERIFY(terminal.ok());
        QCOMPARE(::tcflow(terminal.slave(), TCOOFF), 0);
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        QVERIFY(full >= 0);
        PtyPair neverRead;
        QVERIFY(neverRead.ok());
        QCOMPARE(::tcflow(neverRead.slave(), TCOOFF), 0);
        const std::array<Case, 5> cases{{
            {"stderr into a pipe whose reader is gone",
             [&] { ::dup2(closedPipe[1], STDERR_FILENO); }, 0, true},
            {"descriptors 0, 1 and 2 closed",
             [] {
                 for (int fd = 0; fd <= 2; ++fd)
                     ::close(fd);
             },
             0, false},
            {"stderr on a terminal stopped by XOFF",
             [&] { ::dup2(terminal.slave(), STDERR_FILENO); }, 0, true},
            {"stdout on a full disk", [&] { ::dup2(full, STDOUT_FILENO); }, 1, false},
            // The results are lost, so not a success; the program ends all the same.
            {"stdout and stderr on a terminal never read",
             [&] {
                 ::dup2(neverRead.slave(), STDOUT_FILENO);
                 ::dup2(neverRead.slave(), STDERR_FILENO);
             },
             1, false},
        }};

        std::array<LanPrinter, 5> printers;
        std::array<QProcess, 5> programs;
        for (size_t i = 0; i < cases.size(); ++i) {
            QVERIFY(printers[i].started);
            programs[i].setChildProcessModifier(cases[i].inChild);
            programs[i].start(cliProgram(),
                              {"load", samplePath_, "--lan", printers[i].address(), "--json"});
            QVERIFY(programs[i].waitForStarted());
        }
        ::close(closedPipe[1]);
        ::close(full);

        // Every load ends while the terminal is still stopped.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(printers.begin(), printers.end(),
                                             [](const LanPrinter& p) { return p.closed(); }),
                                 90000);
        QCOMPARE(::tcflow(terminal.slave(), TCOON), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(programs.begin(), programs.end(),
                        [](const QProcess& p) { return p.state() == QProcess::NotRunning; }),
            30000);
        for (size_t i = 0; i < cases.size(); ++i) {
            verifyWholeLoad(printers[i].model.report());
            QVERIFY2(!QTest::currentTestFailed(), cases[i].name);
            QVERIFY2(programs[i].exitStatus() == QProcess::NormalExit, cases[i].name);
            QVERIFY2(programs[i].exitCode() == cases[i].exitCode, cases[i].name);
            const QList<QJsonObject> json =
                jsonLines(QString::fromUtf8(programs[i].readAllStandardOutput()));
            QVERIFY2(json.value(0)["result"].toString() == (cases[i].json ? "ok" : ""),
                     cases[i].name);
        }
        const QString fullErr = QString::fromUtf8(programs[3].readAllStandardError());
        QVERIFY2(fullErr.endsWith("\nvantello-cli: error: the results could not be written to "
                                  "standard output: No space left on device\n"),
                 qPrintable(fullErr));
    }

    // Stopped while the printer lags behind: the lines still queued for it when the program
    // ends never reach it.
    void anInterruptedLoadSendsNothingAfterItsEnd() {
        StalledPrinter printer;
        QVERIFY(printer.started);
        QProcess cli;
        cli.start(cliProgram(), {"load", samplePath_, "--lan",
                                 QString("127.0.0.1:%1").arg(printer.serverPort()), "--json"});
        QVERIFY(cli.waitForStarted());
        // Lines are going out and the printer's input buffer is full; more wait in the queue.
        QTRY_VERIFY_WITH_TIMEOUT(printer.connection >= 0 && printer.waiting() > 2 * 21, 30000);
        QTest::qWait(1500);
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 10000);
        QCOMPARE(cli.exitCode(), 130);
        QCOMPARE(
            jsonLines(QString::fromUtf8(cli.readAllStandardOutput())).value(0)["result"].toString(),
            QString("interrupted"));

        const qint64 arrived = printer.waiting();
        QCOMPARE(printer.readToTheEnd(), arrived);
    }

    // Once its results are out, the program waits for no terminal, and a stop that comes once
    // the printer has completed, while it writes its last lines, changes nothing: the exit code
    // follows the results.
    void aStopAfterTheLastPrinterCompletedExits0() {
        LanPrinter printer;
        QVERIFY(printer.started);
        PtyPair neverRead;
        QVERIFY(neverRead.ok());
        QCOMPARE(::tcflow(neverRead.slave(), TCOOFF), 0);
        QProcess cli;
        cli.setChildProcessModifier([&neverRead] { ::dup2(neverRead.slave(), STDERR_FILENO); });
        cli.start(cliProgram(), {"load", samplePath_, "--lan", printer.address(), "--json"});
        QVERIFY(cli.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(printer.closed(), 90000);
        ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 3000);
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(
            jsonLines(QString::fromUtf8(cli.readAllStandardOutput())).value(0)["result"].toString(),
            QString("ok"));
        verifyWholeLoad(printer.model.report());
    }

    // Something planted in the place of the printer's lock file: the loader refuses the link
    // rather than share it, and says which file is in the way.
    void aPlantedLockFileRefusesTheLink() {
        LanPrinter printer;
        QVERIFY(printer.started);
        const QString lockFile =
            LinkLock::defaultDir() + "/vantello-lan-" + printer.address() + ".lock";
        // Lock files stay after a load, so an earlier run on this port may have left one.
        QFile::remove(lockFile);
        QVERIFY(QFile::link(dir_.filePath("elsewhere"), lockFile));
        const auto unplant = qScopeGuard([&] { QFile::remove(lockFile); });
        QProcess cli;
        cli.start(cliProgram(), {"load", samplePath_, "--lan", printer.address(), "--json"});
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitCode(), 3);
        const QJsonObject json = jsonLines(QString::fromUtf8(cli.readAllStandardOutput())).value(0);
        QCOMPARE(json["result"].toString(), QString("open-failed"));
        QVERIFY2(
            json["message"].toString().startsWith("the lock file " + lockFile + " cannot be used"),
            qPrintable(json["message"].toString()));
        QVERIFY(printer.events.filter("LAN: connection from").isEmpty());
        QVERIFY(!QFileInfo::exists(dir_.filePath("elsewhere")));
    }

    void aSecondLoaderOnThePrinterIsRefused() {
        LanPrinter printer;
        QVERIFY(printer.started);
        QProcess first, second;
        first.start(cliProgram(), {"load", samplePath_, "--lan", printer.address()});
        QVERIFY(first.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(printer.model.report().frames, QStringList{"CR"}, 10000);

        second.start(cliProgram(), {"load", samplePath_, "--lan", printer.address(), "--json"});
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
        QCOMPARE(second.exitCode(), 3);
        const QJsonObject json =
            jsonLines(QString::fromUtf8(second.readAllStandardOutput())).value(0);
        QCOMPARE(json["result"].toString(), QString("open-failed"));
        QCOMPARE(json["message"].toString(), QString("in use by another loader"));
        QCOMPARE(printer.events.filter("LAN: connection from").size(), 1);

        ::kill(static_cast<pid_t>(first.processId()), SIGINT);
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 10000);
        QCOMPARE(first.exitCode(), 130);
        QCOMPARE(printer.model.report().frames, QStringList{"CR"});
    }
};

QTEST_GUILESS_MAIN(TestE2ECli)
#include "tst_e2e_cli.moc"
