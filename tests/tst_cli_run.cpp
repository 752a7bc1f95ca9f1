// The console loader in-process on the fake clock: the same wire bytes and waits as the
// window's START, serial numbers across a batch, Ctrl+C inside a pause and inside the line
// loop, every exit code and the refusal of bad input before anything is sent.
#include "BuildConfig.h"
#include "E2ESample.h"
#include "FakePlugPlatform.h"
#include "FakeTargetPlatform.h"
#include "FileBytes.h"
#include "LinkRig.h"
#include "StringOutput.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "core/VersionText.h"
#include "production/FileLedger.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray CrFrameHead("\x1b\x5a\x43\x52", 4);
const QByteArray LpFrameHead("\x1b\x5a\x4c\x50", 4);
const QByteArray DbFrameHead("\x1b\x5a\x44\x42", 4);

// One console run with a fake target for each printer.
struct CliRig {
    explicit CliRig(int targets = 1) {
        for (int i = 0; i < targets; ++i)
            fakes.emplace_back();
    }

    int run(const QStringList& arguments) {
        QTextStream out(&outText);
        CliRun cli({out, err, terminal, dir.path(),
                    [this](int index) {
                        ++platformsMade;
                        return std::make_unique<FakeTargetPlatform>(fakes.at(index));
                    },
                    DeviceMap::fromEnvironment(), checkDevice, plugPlatforms});
        running = &cli;
        const int code = cli.run(arguments);
        running = nullptr;
        return code;
    }

    QList<QJsonObject> json() const {
        QList<QJsonObject> objects;
        for (const QString& line : outText.split(u'\n', Qt::SkipEmptyParts))
            objects << QJsonDocument::fromJson(line.toUtf8()).object();
        return objects;
    }

    QString file(const QByteArray& content, const QString& name = "fw.hex") {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        return path;
    }

    QTemporaryDir dir;
    bool terminal = false;
    // The fake targets stand in for every device, named or not.
    DeviceCheck checkDevice = [](const LinkTarget&) { return QString(); };
    // station --when-plugged watches a fake, kept in plug.
    FakePlugPlatform* plug = nullptr;
    PlugPlatformFactory plugPlatforms = [this](const LinkTarget&) {
        auto platform = std::make_unique<FakePlugPlatform>();
        plug = platform.get();
        return platform;
    };
    std::deque<FakeTarget> fakes;
    QString outText;
    StringOutput err;
    CliRun* running = nullptr;
    std::atomic<int> platformsMade = 0;
};

QString crcText(uint32_t crc) {
    return QString::number(crc, 16).rightJustified(8, '0').toUpper();
}
} // namespace

class TestCliRun : public QObject {
    Q_OBJECT

private slots:
    void loadSendsWhatStartSends() {
        CliRig cli;
        const QString path = cli.file(sample().text);
        QCOMPARE(cli.run({"load", path, "--lan", "127.0.0.1", "--json"}), 0);

        LinkRig window;
        window.shared.Setting.Interface = InterfaceLan;
        window.shared.State.FirmwarePath = path;
        window.shared.State.BlockSize = static_cast<int32_t>(sample().text.size() / 100 + 110);
        window.sequence.start(window.view.start());

        const FakeTransport& console = *cli.fakes[0].transport;
        QCOMPARE(console.steps, window.transport.steps);
        QCOMPARE(console.sends.size(), 516); // CR, LP, 514 lines
        QCOMPARE(console.wire(), window.transport.wire());
        const double consoleStart = console.sends[0].at, windowStart = window.transport.sends[0].at;
        for (qsizetype i = 0; i < console.sends.size(); ++i)
            QCOMPARE(qRound((console.sends[i].at - consoleStart) * 1000),
                     qRound((window.transport.sends[i].at - windowStart) * 1000));
        QCOMPARE(console.sends[2].bytes, sample().text.left(sample().text.indexOf('\n') + 1));

        const QList<QJsonObject> json = cli.json();
        QCOMPARE(json.size(), 1);
        QCOMPARE(json[0]["target"].toString(), QString("lan:127.0.0.1:9100"));
        QCOMPARE(json[0]["result"].toString(), QString("ok"));
        QCOMPARE(json[0]["message"].toString(), QString(""));
        QCOMPARE(json[0]["lines_sent"].toInt(), 514);
        QCOMPARE(json[0]["bytes_sent"].toInt(), 2 * 21 + sample().text.size());
        QVERIFY(json[0]["serial_no"].isNull());
        QCOMPARE(json[0]["file_crc32"].toString(), crcText(sample().crc32));
        // 5 s + 3 s + 2 s before the lines, 1 s + 3 s after them.
        QCOMPARE(qRound(json[0]["seconds"].toDouble()), 14);
    }

    void serialNumbersFollowTheOrderOfTheTargets() {
        CliRig cli(3);
        const QString path = cli.file(sample().text);
        QCOMPARE(cli.run({"--serial-no", "03X0009", "load", path, "--lan", "127.0.0.1:9101",
                          "--lan", "127.0.0.2:9102", "--lan=127.0.0.3:9103", "--json"}),
                 0);
        const QStringList numbers{"03X0009", "03X0010", "03X0011"};
        const QStringList stamped{"S20B0FFFD030335830303039", "S20B0FFFD030335830303130",
                                  "S20B0FFFD030335830303131"};
        const QList<QJsonObject> json = cli.json();
        QCOMPARE(json.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString name = QString("lan:127.0.0.%1:910%1").arg(i + 1);
            QCOMPARE(json[i]["target"].toString(), name);
            QCOMPARE(json[i]["serial_no"].toString(), numbers[i]);
            const FakeTransport& t = *cli.fakes[i].transport;
            // CR, LP, 514 lines, CR, LP, the image.
            QCOMPARE(t.sends.size(), 519);
            QCOMPARE(t.sends[516].bytes.left(4), CrFrameHead);
            QVERIFY(t.sends[518].bytes.contains(stamped[i].toLatin1()));
            QVERIFY(cli.err.text().contains(name + ": serial no. " + numbers[i]));
        }
    }

    void stampAndNvClearRunTheWindowsCommands() {
        CliRig stamp;
        QCOMPARE(stamp.run({"stamp", "03X0001", "--lan", "127.0.0.1", "--json"}), 0);
        const FakeTransport& s = *stamp.fakes[0].transport;
        QCOMPARE(s.sends.size(), 3); // CR, LP, the image: no firmware and no second entry
        QCOMPARE(s.sends[1].bytes.left(4), LpFrameHead);
        QCOMPARE(s.sends[2].bytes, QByteArray("S00E000052202020202020204D4F54CF\n"
                                              "S20B0FFFD0303358303030319A\n"
                                              "S804050000F6\n"));
        QCOMPARE(stamp.json()[0]["serial_no"].toString(), QString("03X0001"));
        QVERIFY(stamp.json()[0]["file_crc32"].isNull());

        CliRig clear;
        QCOMPARE(clear.run({"clear-nv", "bit-image", "--lan", "127.0.0.1"}), 0);
        const FakeTransport& c = *clear.fakes[0].transport;
        QCOMPARE(c.sends.size(), 2);
        QCOMPARE(c.sends[0].bytes.left(4), DbFrameHead);
        QCOMPARE(c.sends[1].bytes,
                 QByteArray::fromHex("1D2F000A0A") + "NVBI CLEAR" + QByteArray(5, '\n'));
        QCOMPARE(qRound((c.sends[1].at - c.sends[0].at) * 1000), 5000);
    }

    void interruptEndsTheRunWithinHalfASecond_data() {
        QTest::addColumn<int>("stopAfterSends"); // stop once this many payloads went out
        QTest::addColumn<int>("stopAtMs");       // or at this time after the first send
        QTest::addColumn<int>("linesSent");
        QTest::newRow("inside the pause after CR") << -1 << 2000 << 0;
        QTest::newRow("inside the line loop") << 100 << -1 << 98;
    }
    void interruptEndsTheRunWithinHalfASecond() {
        QFETCH(int, stopAfterSends);
        QFETCH(int, stopAtMs);
        QFETCH(int, linesSent);
        CliRig cli;
        const QString path = cli.file(sample().text);
        double stoppedAt = 0;
        FakeTarget& target = cli.fakes[0];
        const auto stop = [&] {
            stoppedAt = target.clock.now();
            cli.running->requestStop();
        };
        target.script = [&](FakeTransport& t) {
            t.onSend = [&, stop](int sends) {
                if (sends == 1 && stopAtMs >= 0)
                    target.clock.after(stopAtMs, stop);
                if (sends == stopAfterSends)
                    stop();
            };
        };
        QCOMPARE(cli.run({"load", path, "--lan", "127.0.0.1", "--json"}), 130);

        const FakeTransport& t = *target.transport;
        QCOMPARE(t.sends.size(), linesSent + (linesSent ? 2 : 1));
        QCOMPARE(t.steps.last(), QString("close"));
        QVERIFY(!t.isOpen);
        QVERIFY2(target.clock.now() - stoppedAt < 0.5,
                 qPrintable(QString::number(target.clock.now() - stoppedAt)));
        const QJsonObject json = cli.json().value(0);
        QCOMPARE(json["result"].toString(), QString("interrupted"));
        QCOMPARE(json["message"].toString(), QString(""));
        QCOMPARE(json["lines_sent"].toInt(), linesSent);
    }

    void exitCodes_data() {
        QTest::addColumn<QStringList>("link");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        const QStringList lan{"--lan", "127.0.0.1"};
        QTest::newRow("loaded") << lan << "" << 0 << "ok"
                                << "";
        QTest::newRow("a line not sent") << lan << "line" << 1 << "failed"
                                         << "Failed the firmware loading.";
        // The printer's buffer took three quarters of the file, then nothing more.
        QTest::newRow("the printer stops taking bytes") << lan << "drain" << 1 << "failed"
                                                        << "Failed the firmware loading.";
        QTest::newRow("printer not ready") << lan << "ready" << 1 << "failed"
                                           << "the printer was not ready for the firmware";
        // A refused connection: the sends find no connection, nothing reaches the printer.
        QTest::newRow("nothing reached the printer") << lan << "nothing" << 3 << "open-failed"
                                                     << "Failed the data output.";
        QTest::newRow("link not opened") << lan << "open" << 3 << "open-failed"
                                         << "Failed the port open or communication.  Code=05";
        // A USB printer says why it is not ready; the code is its status byte.
        QTest::newRow("USB printer out of paper")
            << QStringList{"--usb", "/dev/usb/lp9"} << "paper" << 3 << "open-failed"
            << "Failed the port open or communication.  Code=38 (paper out)";
        QTest::newRow("no USB printer of that name")
            << QStringList{"--usb", "RP80-NONE"} << "open" << 3 << "open-failed"
            << "Failed the port open or communication.  Code=05 (no USB printer is named "
               "RP80-NONE)";
        QTest::newRow("no reply on the serial line")
            << QStringList{"--serial", "COM2", "--reply"} << "" << 4 << "no-reply"
            << "There is no response from printer.";
    }
    void exitCodes() {
        QFETCH(QStringList, link);
        QFETCH(QString, fault);
        QFETCH(int, code);
        QFETCH(QString, result);
        QFETCH(QString, message);
        CliRig cli;
        cli.fakes[0].script = [&](FakeTransport& t) {
            if (fault == "line")
                t.failSendAt = 10;
            if (fault == "open")
                t.openCode = 5;
            if (fault == "paper") {
                t.openCode = 0x38;
                t.state = "paper out";
            }
            if (fault == "ready")
                t.readiness = {true, false};
            if (fault == "drain")
                t.takesAtMost = 30000;
            if (fault == "nothing")
                t.failSendAt = 0;
        };
        QCOMPARE(cli.run(QStringList{"load", cli.file(sample().text), "--json"} + link), code);
        const QJsonObject json = cli.json().value(0);
        QCOMPARE(json["result"].toString(), result);
        QCOMPARE(json["message"].toString(), message);
        QVERIFY(json["serial_no"].isNull());
        if (fault == "drain")
            QCOMPARE(json["bytes_sent"].toInt(), 30000);
    }

    void theHighestCodeOfABatchWins() {
        CliRig cli(3);
        cli.fakes[0].script = [](FakeTransport& t) { t.failSendAt = 10; };
        cli.fakes[1].script = [](FakeTransport& t) { t.openCode = 1; };
        QCOMPARE(cli.run({"load", cli.file(sample().text), "--lan", "127.0.0.1", "--lan",
                          "127.0.0.2", "--lan", "127.0.0.3", "--json", "--serial-no", "03X0001"}),
                 3);
        const QList<QJsonObject> json = cli.json();
        QCOMPARE(json[0]["result"].toString(), QString("failed"));
        QCOMPARE(json[1]["result"].toString(), QString("open-failed"));
        QCOMPARE(json[2]["result"].toString(), QString("ok"));
        // The third printer is stamped whatever befell the others, with the third number.
        QCOMPARE(json[2]["serial_no"].toString(), QString("03X0003"));
        QVERIFY(cli.fakes[1].transport->sends.isEmpty());
    }

    void badInputSendsNothing_data() {
        QTest::addColumn<QStringList>("arguments"); // FILE stands for a sound firmware file
        QTest::addColumn<QString>("error");
        QTest::newRow("no command") << QStringList{} << "no command given";
        QTest::newRow("unknown command") << QStringList{"flash", "FILE"} << "unknown command";
        QTest::newRow("unknown option")
            << QStringList{"load", "FILE", "--lan", "127.0.0.1", "--fast"} << "unknown option";
        QTest::newRow("missing argument")
            << QStringList{"load", "--lan", "127.0.0.1"} << "load needs FILE";
        QTest::newRow("missing option value")
            << QStringList{"load", "FILE", "--lan"} << "missing value after '--lan'";
        QTest::newRow("empty option value")
            << QStringList{"load", "FILE", "--lan="} << "option --lan needs a value";
        QTest::newRow("missing file")
            << QStringList{"load", "nothing.hex", "--lan", "127.0.0.1"} << "no such file";
        QTest::newRow("a folder") << QStringList{"load", ".", "--lan", "127.0.0.1"}
                                  << "not a regular file";
        QTest::newRow("bad host") << QStringList{"load", "FILE", "--lan", "printer.local"}
                                  << "bad printer address";
        QTest::newRow("octet too big")
            << QStringList{"load", "FILE", "--lan", "127.0.0.256"} << "bad printer address";
        QTest::newRow("bad port") << QStringList{"load", "FILE", "--lan", "127.0.0.1:70000"}
                                  << "bad printer address";
        QTest::newRow("baud outside the table")
            << QStringList{"load", "FILE", "--serial", "COM1", "--baud", "12345"}
            << "baud rate 12345";
        QTest::newRow("serial write not known")
            << QStringList{"load", "FILE", "--serial", "COM1", "--serial-write", "fast"}
            << "serial write fast is not byte, line or auto";
        QTest::newRow("two link kinds")
            << QStringList{"load", "FILE", "--serial", "COM1", "--lan", "127.0.0.1"}
            << "two link kinds";
        QTest::newRow("serial number too short")
            << QStringList{"load", "FILE", "--lan", "127.0.0.1", "--serial-no", "03X001"}
            << "not 7 to 10 printable";
        QTest::newRow("serial number too long")
            << QStringList{"stamp", "03X00010000", "--lan", "127.0.0.1"} << "not 7 to 10";
        QTest::newRow("serial number not ASCII")
            << QStringList{"stamp", "03X0001\u00e9", "--lan", "127.0.0.1"} << "not 7 to 10";
        QTest::newRow("same printer twice")
            << QStringList{"load", "FILE", "--lan", "127.0.0.1", "--lan", "127.0.0.1:9100"}
            << "given twice";
        QTest::newRow("a parallel device that is a plain file")
            << QStringList{"load", "FILE", "--lpt", "FILE"} << "not a printer's device file";
        QTest::newRow("a parallel device that is /dev/null")
            << QStringList{"load", "FILE", "--lpt", "/dev/null"} << "not a printer's device file";
        QTest::newRow("a USB printer that is a FIFO")
            << QStringList{"load", "FILE", "--usb", "FIFO"} << "not a USB printer";
        QTest::newRow("a USB printer that is /dev/null")
            << QStringList{"load", "FILE", "--usb", "/dev/null"} << "not a USB printer";
        QTest::newRow("the same parallel device twice")
            << QStringList{"load", "FILE", "--lpt", "FIFO", "--lpt", "LINK"} << "same device";
        // COM2 is the FIFO by VANTELLO_COM2, the link another name of it.
        QTest::newRow("the same serial device by two names")
            << QStringList{"load", "FILE", "--serial", "COM2", "--serial", "LINK"} << "same device";
        QTest::newRow("clear-nv of nothing known")
            << QStringList{"clear-nv", "all", "--lan", "127.0.0.1"} << "not bit-image or user";
        QTest::newRow("missing settings file")
            << QStringList{"load", "FILE", "--settings", "none.ini"} << "no such file";
        QTest::newRow("an option of another command")
            << QStringList{"check", "FILE", "--lan", "127.0.0.1"}
            << "option --lan does not apply to check";
        QTest::newRow("serial number given twice")
            << QStringList{"load",        "FILE",    "--lan",       "127.0.0.1",
                           "--serial-no", "03X0001", "--serial-no", "03X0002"}
            << "option --serial-no given twice";
        QTest::newRow("a serial-line option on the LAN")
            << QStringList{"load", "FILE", "--lan", "127.0.0.1", "--parity", "odd"}
            << "option --parity applies to a serial link only";
        QTest::newRow("both line ends")
            << QStringList{"load", "FILE", "--lan", "127.0.0.1", "--cr", "--no-cr"}
            << "--cr and --no-cr exclude each other";
        QTest::newRow("a batch counting on letters")
            << QStringList{"load",  "FILE",      "--lan",       "127.0.0.1",
                           "--lan", "127.0.0.2", "--serial-no", "26C00A1"}
            << "its last four characters are not all digits";
        QTest::newRow("an approved CRC-32 that is not 8 hex digits")
            << QStringList{"load", "FILE", "--lan", "127.0.0.1", "--expect-crc32", "3A5F09C"}
            << "--expect-crc32 3A5F09C is not a CRC-32 of 8 hex digits";
        const QString notApproved = "is not the approved image: its image CRC-32 is " +
                                    crcText(sample().crc32) +
                                    ", the approved CRC-32 is 0000ABCD. Nothing was sent.";
        QTest::newRow("a load of another image than the approved one")
            << QStringList{"load", "FILE", "--lan", "127.0.0.1", "--expect-crc32", "0000abcd"}
            << notApproved;
        QTest::newRow("a station of another image than the approved one")
            << QStringList{"station", "FILE",      "--ledger",       "ledger.jsonl",
                           "--lan",   "127.0.0.1", "--expect-crc32", "0000ABCD"}
            << notApproved;
        QTest::newRow("a station started by plugging in on the LAN")
            << QStringList{"station", "FILE",      "--ledger",      "ledger.jsonl",
                           "--lan",   "127.0.0.1", "--when-plugged"}
            << "lan:127.0.0.1:9100: a load starts when the printer is plugged in on a USB or "
               "serial link only";
        QTest::newRow("a load started by plugging in")
            << QStringList{"load", "FILE", "--usb", "RP80-0042", "--when-plugged"}
            << "option --when-plugged does not apply to load";
        QTest::newRow("a batch past 9999")
            << QStringList{"load",      "FILE",  "--lan",     "127.0.0.1",   "--lan",
                           "127.0.0.2", "--lan", "127.0.0.3", "--serial-no", "26C9998"}
            << "would pass 9999";
    }
    void badInputSendsNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        CliRig cli;
        const QString path = cli.file(sample().text);
        const QString fifo = cli.dir.filePath("lpt");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, cli.dir.filePath("lpt-link")));
        qputenv("VANTELLO_COM2", QFile::encodeName(fifo));
        const auto unset = qScopeGuard([] { qunsetenv("VANTELLO_COM2"); });
        arguments.replaceInStrings(QRegularExpression("^FILE$"), path);
        arguments.replaceInStrings(QRegularExpression("^FIFO$"), fifo);
        arguments.replaceInStrings(QRegularExpression("^LINK$"), cli.dir.filePath("lpt-link"));
        const QString before = QDir::current().path();
        QDir::setCurrent(cli.dir.path());
        const int code = cli.run(arguments);
        QDir::setCurrent(before);
        QCOMPARE(code, 2);
        QCOMPARE(cli.platformsMade.load(), 0);
        QCOMPARE(cli.err.text().count(u'\n'), 1);
        QVERIFY2(cli.err.text().startsWith("vantello-cli: error: ") &&
                     cli.err.text().contains(error),
                 qPrintable(cli.err.text()));
        QCOMPARE(cli.outText, QString());
    }

    void theApprovedImageLoads() {
        CliRig cli;
        QCOMPARE(cli.run({"load", cli.file(sample().text), "--lan", "127.0.0.1", "--expect-crc32",
                          crcText(sample().crc32).toLower()}),
                 0);
        QCOMPARE(cli.fakes[0].transport->sends.size(), 516);
    }

    // station --when-plugged: plugging the printer in starts its run, one left plugged in is
    // never loaded twice, and the next is loaded once the first has gone, each sent what a load
    // with its number sends. The watcher's clock runs 250 ms per 10 ms.
    void aStationLoadsEachPrinterAsItIsPluggedIn() {
        const WatchedDevice printer{WatchedDevice::Kind::UsbPrinter, "/dev/usb/lp0",
                                    "/sys/devices/usb1/1-1/1-1:1.0/usbmisc/lp0", "RP80-0042",
                                    "1-1"};
        CliRig cli;
        const QString path = cli.file(sample().text);
        const QString ledger = cli.dir.filePath("ledger.jsonl");
        QVERIFY(!initLedger(ledger, "26C0001"));
        QList<QByteArray> wires;
        int step = 0, ticks = 0;
        QTimer driver;
        driver.callOnTimeout([&] {
            if (!cli.plug || !cli.running)
                return;
            cli.plug->clock.advance(0.25);
            const qsizetype waiting = cli.outText.count("usb:RP80-0042: Waiting for the printer\n");
            const qsizetype verdicts = cli.outText.count("   O K      26C");
            ++ticks;
            if ((step == 0 && waiting == 1) || (step == 3 && waiting == 2)) {
                cli.plug->watcher.plug(printer);
                ++step;
            } else if ((step == 1 && verdicts == 1) || (step == 4 && verdicts == 2)) {
                wires << cli.fakes[0].transport->wire();
                ticks = 0;
                ++step;
            } else if (step == 2 && ticks == 40) { // 10 s plugged in
                cli.plug->watcher.unplug(printer.node);
                ++step;
            } else if ((step == 5 && ticks == 40) || ticks == 3000) {
                cli.running->requestStop();
            }
        });
        driver.start(10);
        QCOMPARE(cli.run({"station", path, "--ledger", ledger, "--usb", "RP80-0042",
                          "--when-plugged", "--expect-crc32", crcText(sample().crc32)}),
                 0);
        QCOMPARE(step, 5);
        QCOMPARE(cli.platformsMade.load(), 2);
        QVERIFY2(cli.outText.endsWith("Station ended: 2 printer(s) loaded, 0 failed\n"
                                      "Numbers used: 26C0001 stamped, 26C0002 stamped\n"),
                 qPrintable(cli.outText));
        QCOMPARE(cli.outText.count(
                     "usb:RP80-0042: Printer plugged in: unplug it to load the next one\n"),
                 2);
        for (const QString number : {"26C0001", "26C0002"}) {
            CliRig load;
            QCOMPARE(load.run({"load", path, "--usb", "RP80-0042", "--serial-no", number}), 0);
            QCOMPARE(wires.value(number.endsWith('1') ? 0 : 1), load.fakes[0].transport->wire());
        }
        QCOMPARE(FileLedger(ledger).read().count(LedgerState::Stamped), qsizetype(2));
    }

    // The last printer of a batch may take 9999; a single printer's number never counts on.
    void batchNumbersThatCountOn_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("printers");
        QTest::newRow("up to 9999") << "26C9998" << 2;
        QTest::newRow("one printer, letters at the end") << "26C00A1" << 1;
        QTest::newRow("one printer at 9999") << "26C9999" << 1;
    }
    void batchNumbersThatCountOn() {
        QFETCH(QString, first);
        QFETCH(int, printers);
        CliRig cli(printers);
        QStringList arguments{"load", cli.file(sample().text), "--json", "--serial-no", first};
        for (int i = 1; i <= printers; ++i)
            arguments << "--lan" << QString("127.0.0.%1").arg(i);
        QCOMPARE(cli.run(arguments), 0);
        QCOMPARE(cli.json().last()["serial_no"].toString(),
                 printers == 1 ? first : QString("26C9999"));
    }

    // A settings file is the link: one that does not name a link, or names one the options do
    // not fit, is refused before anything is sent.
    void settingsThatDoNotFitAreRefused_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("error");
        const QString foreign = "is not a Vantello settings file that names a printer link";
        QTest::newRow("empty") << QByteArray() << QStringList{} << foreign;
        QTest::newRow("binary") << QByteArray::fromHex("7f454c4602010100000000") << QStringList{}
                                << foreign;
        QTest::newRow("a header and no link")
            << QByteArray("VANTELLO settings\r\nCOMBaud=96\r\n") << QStringList{} << foreign;
        QTest::newRow("a serial-line option on its LAN link")
            << QByteArray("VANTELLO settings\r\nINTERFACE=LAN\r\nLANPRNIP1=127\r\nLANPRNIP2=0\r\n"
                          "LANPRNIP3=0\r\nLANPRNIP4=7\r\nLANSENDPORT=9107\r\n")
            << QStringList{"--baud", "9600"}
            << "option --baud applies to a serial link only, and the link is "
               "lan:127.0.0.7:9107";
    }
    void settingsThatDoNotFitAreRefused() {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, options);
        QFETCH(QString, error);
        CliRig cli;
        const QString ini = cli.file(settings, "Vantello.ini");
        QCOMPARE(cli.run(QStringList{"load", cli.file(sample().text), "--settings", ini} + options),
                 2);
        QCOMPARE(cli.platformsMade.load(), 0);
        QVERIFY2(cli.err.text().contains(error), qPrintable(cli.err.text()));
    }

    // Any number of devices, each target on its own map: five FIFOs, five printers.
    void everyDeviceTargetHasItsOwnMap() {
        CliRig cli(5);
        QStringList arguments{"load", cli.file(sample().text), "--json"};
        for (int i = 0; i < 5; ++i) {
            const QString fifo = cli.dir.filePath(QString("lpt%1").arg(i));
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            arguments << "--lpt" << fifo;
        }
        QCOMPARE(cli.run(arguments), 0);
        for (int i = 0; i < 5; ++i) {
            const QString fifo = cli.dir.filePath(QString("lpt%1").arg(i));
            QCOMPARE(cli.json()[i]["target"].toString(), "lpt:" + fifo);
            QCOMPARE(cli.fakes[i].devices.lptPath("LPT1:"), fifo);
            QCOMPARE(cli.fakes[i].transport->sends.size(), 516);
        }
    }

    // What the record says of each stage, the number and the counts, as the link confirmed them,
    // and what the ledger says of the number.
    void theRecordSaysWhatEachStageDid_data() {
        QTest::addColumn<QStringList>("arguments"); // FILE: the sample; LEDGER: from 26C0001
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("load");  // "-": no such key; "": null
        QTest::addColumn<QString>("stamp"); // "-": no such key; "": null
        QTest::addColumn<QString>("serialNo");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("ledger"); // the state of 26C0001 in the ledger, "-": none
        const QStringList load{"load", "FILE", "--lan", "127.0.0.1", "--serial-no", "03X0001"};
        const QStringList ledger{"load", "FILE", "--lan", "127.0.0.1", "--ledger", "LEDGER"};
        QTest::newRow("loaded and stamped") << load << "" << 0 << "ok"
                                            << "ok"
                                            << "ok"
                                            << "03X0001"
                                            << "" << 514 << "-";
        // The console never stamps a printer that holds part of its firmware.
        QTest::newRow("the load fails, no stamp follows")
            << load << "line 12" << 1 << "failed"
            << "failed"
            << ""
            << ""
            << "Failed the firmware loading." << 11 << "-";
        QTest::newRow("the load fails, the ledger's number is recorded failed")
            << ledger << "line 12" << 1 << "failed"
            << "failed"
            << ""
            << ""
            << "Failed the firmware loading." << 11 << "failed";
        QTest::newRow("loaded and stamped from the ledger") << ledger << "" << 0 << "ok"
                                                            << "ok"
                                                            << "ok"
                                                            << "26C0001"
                                                            << "" << 514 << "stamped";
        // No stamp stage starts after a stop, not even after a whole load.
        QTest::newRow("a stop after the last line")
            << ledger << "stop after the lines" << 130 << "interrupted"
            << "ok"
            << ""
            << ""
            << "" << 514 << "failed";
        QTest::newRow("a stamp as the printer holds it")
            << QStringList{"stamp", "26c0001", "--lan", "127.0.0.1"} << "" << 0 << "ok"
            << "-"
            << "ok"
            << "26C0001"
            << "" << 0 << "-";
        QTest::newRow("a stamp image not sent")
            << QStringList{"stamp", "03X0001", "--lan", "127.0.0.1"} << "image" << 1 << "failed"
            << "-"
            << "failed"
            << ""
            << "the printer did not take the serial number" << 0 << "-";
    }
    void theRecordSaysWhatEachStageDid() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, fault);
        QFETCH(int, code);
        QFETCH(QString, result);
        QFETCH(QString, load);
        QFETCH(QString, stamp);
        QFETCH(QString, serialNo);
        QFETCH(QString, message);
        QFETCH(int, lines);
        QFETCH(QString, ledger);
        CliRig cli;
        const QString ledgerPath = cli.dir.filePath("ledger.jsonl");
        QVERIFY(!initLedger(ledgerPath, "26C0001"));
        arguments.replaceInStrings(QRegularExpression("^FILE$"), cli.file(sample().text));
        arguments.replaceInStrings(QRegularExpression("^LEDGER$"), ledgerPath);
        FakeTarget& target = cli.fakes[0];
        target.script = [&](FakeTransport& t) {
            if (fault == "line 12")
                t.failedSends = {2 + 11};
            if (fault == "image")
                t.failedSends = {2};
            if (fault == "stop after the lines")
                t.onSend = [&](int sends) {
                    if (sends == 516)
                        target.clock.after(500, [&] { cli.running->requestStop(); });
                };
        };
        QCOMPARE(cli.run(arguments + QStringList{"--json"}), code);

        const QJsonObject json = cli.json().value(0);
        QCOMPARE(json["result"].toString(), result);
        QCOMPARE(json.contains("load") ? json["load"].toString() : "-", load);
        QCOMPARE(json.contains("stamp") ? json["stamp"].toString() : "-", stamp);
        QCOMPARE(json["serial_no"].toString(), serialNo);
        QCOMPARE(json["serial_no"].isNull(), serialNo.isEmpty());
        QCOMPARE(json["message"].toString(), message);
        QCOMPARE(json["lines_sent"].toInt(), lines);
        QCOMPARE(json["bytes_sent"].toInt(), target.transport->wire().size());
        // CR, LP and the lines; a stamp stage adds CR, LP and its image.
        if (load != "-")
            QCOMPARE(target.transport->sends.size(), 2 + lines + (stamp.isEmpty() ? 0 : 3));
        const LedgerContents contents = FileLedger(ledgerPath).read();
        QCOMPARE(contents.entries.isEmpty() ? "-" : ledgerStateWord(contents.entries.last().state),
                 ledger);
    }

    // A run refused before anything is sent still writes one record per target that says why;
    // the image's CRC-32 only for a file that was read.
    void aRefusedRunWritesARecordPerTarget_data() {
        QTest::addColumn<QString>("file"); // "broken", "too long" or "sound"
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error"); // in the message and on stderr
        QTest::addColumn<bool>("read");     // file_crc32 is the file's, not null
        QTest::newRow("a file that fails the check") << "broken" << QStringList{} << "bad-file"
                                                     << "the first: line 2: " << true;
        QTest::newRow("a forced file too long to be firmware")
            << "too long" << QStringList{"--force"} << "bad-file"
            << "1,300,000 bytes: outside" << false;
        QTest::newRow("a ledger with fewer numbers left than printers")
            << "sound" << QStringList{"--ledger", "LEDGER"} << "refused"
            << "series 26C9999 has 1 of the 2 number(s) asked for left" << true;
        QTest::newRow("a ledger that is not one")
            << "sound" << QStringList{"--ledger", "FILE"} << "refused"
            << "not a Vantello ledger" << true;
    }
    void aRefusedRunWritesARecordPerTarget() {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QFETCH(QString, result);
        QFETCH(QString, error);
        QFETCH(bool, read);
        CliRig cli(2);
        QByteArray content = sample().text;
        if (file == "broken")
            content.replace("S2240000", "S2240001"); // the first data record's sum no longer fits
        if (file == "too long")
            content = QByteArray(1300000, 'S');
        const QString path = cli.file(content);
        const QString ledger = cli.dir.filePath("ledger.jsonl");
        QVERIFY(!initLedger(ledger, "26C9999"));
        options.replaceInStrings(QRegularExpression("^LEDGER$"), ledger);
        options.replaceInStrings(QRegularExpression("^FILE$"), path);
        QCOMPARE(cli.run(QStringList{"load", path, "--lan", "127.0.0.1", "--lan", "127.0.0.2",
                                     "--json"} +
                         options),
                 2);
        QCOMPARE(cli.platformsMade.load(), 0);
        QVERIFY2(cli.err.text().contains(error), qPrintable(cli.err.text()));
        const QList<QJsonObject> json = cli.json();
        QCOMPARE(json.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(json[i]["target"].toString(), QString("lan:127.0.0.%1:9100").arg(i + 1));
            QCOMPARE(json[i]["result"].toString(), result);
            QVERIFY2(json[i]["message"].toString().contains(error),
                     qPrintable(json[i]["message"].toString()));
            QVERIFY(json[i]["serial_no"].isNull());
            QCOMPARE(json[i]["file_crc32"].isNull(), !read);
            QCOMPARE(json[i]["bytes_sent"].toInt(), 0);
        }
        QCOMPARE(FileLedger(ledger).read().entries.size(), 0);
    }

    // Every link is looked up before the ledger is asked: a name that matches no device is
    // refused with the reason, nothing is sent and no number is spent.
    void aLinkThatNamesNoDeviceSpendsNoNumber_data() {
        QTest::addColumn<QStringList>("link");
        QTest::addColumn<QString>("error");
        QTest::newRow("a --usb typo")
            << QStringList{"--usb", "RP80-TYPO"} << "usb:RP80-TYPO: no such device";
        QTest::newRow("a device file that is not there")
            << QStringList{"--serial", "/dev/ttyVANTELLO9"}
            << "serial:/dev/ttyVANTELLO9: no such device";
        QTest::newRow("a very long name, cut")
            << QStringList{"--usb", QString(300, u'X')}
            << "usb:" + QString(73, u'X') + "...: no such device";
        QTest::newRow("a device the login may not open")
            << QStringList{"--lpt", "LOCKED"} << "lpt:LOCKED: permission denied";
    }
    void aLinkThatNamesNoDeviceSpendsNoNumber() {
        QFETCH(QStringList, link);
        QFETCH(QString, error);
        CliRig cli;
        cli.checkDevice = deviceProblem;
        const QString locked = cli.dir.filePath("locked");
        if (link.contains("LOCKED")) {
            if (::geteuid() == 0)
                QSKIP("root may open any device file");
            QCOMPARE(::mkfifo(QFile::encodeName(locked).constData(), 0), 0);
            link.replaceInStrings(QRegularExpression("^LOCKED$"), locked);
            error.replace("LOCKED", locked);
        }
        const QString ledger = cli.dir.filePath("ledger.jsonl");
        QVERIFY(!initLedger(ledger, "26C0001"));
        const QByteArray before = contents(ledger);
        QCOMPARE(
            cli.run(QStringList{"load", cli.file(sample().text), "--ledger", ledger, "--json"} +
                    link),
            3);
        QCOMPARE(cli.platformsMade.load(), 0);
        QVERIFY2(cli.err.text().contains("error: " + error), qPrintable(cli.err.text()));
        const QJsonObject json = cli.json().value(0);
        QCOMPARE(json["result"].toString(), QString("open-failed"));
        QCOMPARE(json["message"].toString(), error);
        QCOMPARE(contents(ledger), before);
    }

    // A forced load says so, with the file's first fault, in its record and its ledger line.
    void aForcedLoadLeavesATrace() {
        QByteArray broken = sample().text;
        broken.replace("S2240000", "S2240001");
        CliRig cli;
        const QString ledger = cli.dir.filePath("ledger.jsonl");
        QVERIFY(!initLedger(ledger, "26C0001"));
        QCOMPARE(cli.run({"load", cli.file(broken), "--lan", "127.0.0.1", "--force", "--json",
                          "--ledger", ledger}),
                 0);
        QCOMPARE(cli.fakes[0].transport->sends.size(), 2 + 514 + 3);
        const QString fault = cli.json().value(0)["forced"].toString();
        QVERIFY2(fault.startsWith("line 2: "), qPrintable(fault));
        const LedgerContents contents = FileLedger(ledger).read();
        QCOMPARE(contents.entries.size(), 2);
        for (const LedgerEntry& entry : contents.entries)
            QCOMPARE(entry.firmware.forced, fault);
        QFile file(ledger);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(",\"forced\":\"line 2: "));

        // A sound file's record says it was not forced.
        CliRig sound;
        QCOMPARE(sound.run({"load", sound.file(sample().text), "--lan", "127.0.0.1", "--json"}), 0);
        QVERIFY(sound.json().value(0).contains("forced"));
        QVERIFY(sound.json().value(0)["forced"].isNull());
    }

    void settingsFileGivesTheLink() {
        CliRig cli;
        const QByteArray settings("VANTELLO settings\r\nINTERFACE=LAN\r\nLANPRNIP1=127\r\n"
                                  "LANPRNIP2=0\r\nLANPRNIP3=0\r\nLANPRNIP4=7\r\n"
                                  "LANSENDPORT=9107\r\n");
        const QString ini = cli.file(settings, "Vantello.ini");
        const QString firmware = cli.file(sample().text);
        QCOMPARE(cli.run({"load", firmware, "--settings", ini, "--json", "--no-cr"}), 0);
        QCOMPARE(cli.json().value(0)["target"].toString(), QString("lan:127.0.0.7:9107"));
        const QByteArray firstLine = cli.fakes[0].transport->sends[2].bytes;
        QVERIFY(firstLine.endsWith('\n') && !firstLine.endsWith("\r\n"));

        // With no link option, the Vantello.ini beside the program, as the window reads it.
        CliRig found;
        found.file(settings, "Vantello.ini");
        QCOMPARE(found.run({"load", found.file(sample().text), "--json"}), 0);
        QCOMPARE(found.json().value(0)["target"].toString(), QString("lan:127.0.0.7:9107"));
        QCOMPARE(found.fakes[0].transport->sends[2].bytes.right(2), QByteArray("\r\n"));
        // Only read: the file and its folder stay as they were.
        QFile kept(found.dir.filePath("Vantello.ini"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), settings);
        QStringList files = QDir(found.dir.path()).entryList(QDir::Files);
        files.sort();
        QCOMPARE(files, (QStringList{"Vantello.ini", "fw.hex"}));
    }

    void progressInALogAndOnATerminal() {
        CliRig log;
        // Each line takes 10 ms, as on the LAN link.
        log.fakes[0].script = [&log](FakeTransport& t) {
            t.onSend = [&log](int) { log.fakes[0].clock.advance(0.010); };
        };
        QCOMPARE(log.run({"load", log.file(sample().text), "--lan", "127.0.0.1"}), 0);
        const QStringList lines = log.err.text().split(u'\n', Qt::SkipEmptyParts);
        // A line as the loading starts, one at each tenth (the display reaches 70% in the loop
        // and 100% after it), and the result.
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines[0], QString("lan:127.0.0.1:9100: loading   0%"));
        const QRegularExpressionMatch half =
            QRegularExpression(R"(^lan:127\.0\.0\.1:9100: loading  50%, (\d+) lines, 100 lines/s, )"
                               R"((\d+):(\d\d) left$)")
                .match(lines[5]);
        QVERIFY2(half.hasMatch(), qPrintable(lines[5]));
        const int left = (514 - half.captured(1).toInt() + 50) / 100;
        QCOMPARE(half.captured(2).toInt() * 60 + half.captured(3).toInt(), left);
        QVERIFY2(lines[9].startsWith("lan:127.0.0.1:9100: ok (514 lines, 40034 bytes sent in 19"),
                 qPrintable(lines[9]));
    }

    // Blank lines and a Ctrl-Z after the terminator leave every record whole: check lists them
    // as warnings and exits 0, load sends the file as it stands without --force.
    void harmlessOdditiesAreWarningsNotRefusals() {
        const QByteArray odd = sample().text + "\r\n\x1A";
        CliRig check;
        QCOMPARE(check.run({"check", check.file(odd)}), 0);
        QVERIFY2(check.outText.endsWith(
                     "Problems: 0\nWarnings: 2\n"
                     "  line 515: blank line after the S8 terminator on line 514\n"
                     "  line 516: end-of-file mark (Ctrl-Z) after the S8 terminator on line 514\n"
                     "The file is sound.\n"),
                 qPrintable(check.outText));

        CliRig load;
        QCOMPARE(load.run({"load", load.file(odd), "--lan", "127.0.0.1"}), 0);
        QCOMPARE(load.fakes[0].transport->wire().mid(42), odd + "\r\n");
    }

    void aTerminalRedrawsItsLinesInPlace() {
        StringOutput err;
        Console console(err, true, {"lan:127.0.0.1:9100", "lan:127.0.0.2:9100"}, 514);
        console.update(0, {"loading", 50, 257, 2.57});
        console.redraw();
        QCOMPARE(err.text(),
                 QString("\r\x1b[Klan:127.0.0.1:9100: loading  50%, 257 lines, 100 lines/s, "
                         "0:03 left\n\r\x1b[Klan:127.0.0.2:9100: starting   0%\n"));
        err.clear();
        TargetResult done;
        done.target = "lan:127.0.0.2:9100";
        done.outcome = TargetOutcome::OpenFailed;
        done.message = "Failed the port open or communication.  Code=01";
        done.seconds = 2;
        // A reader that lags behind misses a drawing; the last one, with the results, is kept
        // and still moves up over the last drawing the reader took.
        err.lagging = true;
        console.finish(1, done);
        console.redraw();
        QCOMPARE(err.text(), QString());
        console.redraw(TextKind::Kept);
        QCOMPARE(err.text(),
                 QString("\x1b[2A\r\x1b[Klan:127.0.0.1:9100: loading  50%, 257 lines, "
                         "100 lines/s, 0:03 left\n\r\x1b[Klan:127.0.0.2:9100: open-failed: "
                         "Failed the port open or communication.  Code=01 (0 lines, 0 bytes "
                         "sent in 2.0 s)\n"));
    }

    void versionAndHelp() {
        CliRig cli;
        QCOMPARE(cli.run({"--version"}), 0);
        QCOMPARE(cli.outText,
                 versionText(BuildConfig::VersionMajor, BuildConfig::VersionMinor) + "\n");
        CliRig help;
        QCOMPARE(help.run({"--help"}), 0);
        for (const char* word :
             {"load FILE", "stamp NUMBER", "clear-nv", "check FILE", "ports", "--lan HOST[:PORT]",
              "--serial-no", "130  stopped by Ctrl+C, SIGTERM or SIGHUP"})
            QVERIFY2(help.outText.contains(word), word);
    }
};

QTEST_GUILESS_MAIN(TestCliRun)
#include "tst_cli_run.moc"
