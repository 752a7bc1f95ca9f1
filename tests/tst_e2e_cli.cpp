// The console loader against simulated printers over real loopback TCP connections: a batch of
// three in-process on the fake clock (a time-lapse of the real event loop) with one printer
// dropping the connection mid-load, and the real program stopped by SIGINT and SIGTERM; and
// over the simulator's pseudo-terminal behind a USB adapter model (the preloaded tty shim),
// written byte by byte and line by line.
#include "E2ESample.h"
#include "TimeLapsePump.h"
#include "cli/CliRun.h"
#include "sim/PrinterModel.h"
#include "sim/PtyFace.h"
#include "sim/TcpFace.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <csignal>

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
} // namespace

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

        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        CliRun cli({out, err, false, dir_.path(), timeLapsePlatform});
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
        QVERIFY2(
            errText.contains(QString("lan:127.0.0.1:%1: serial no. 03X0002").arg(faces[1]->port())),
            qPrintable(errText));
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
            QString outText, errText;
            QTextStream out(&outText), err(&errText);
            CliRun cli({out, err, false, dir_.path(), timeLapsePlatform});
            const int code = cli.run({"load", path, "--serial", pty.slavePath(), "--baud", "115200",
                                      "--serial-write", way, "--json", "--force"});
            for (const char* name :
                 {"VANTELLO_SHIM_TTY", "VANTELLO_SHIM_LINE", "VANTELLO_SHIM_WIRE"})
                qunsetenv(name);
            QVERIFY2(code == 0, qPrintable(errText));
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
        QTest::addColumn<bool>("interrupt"); // SIGINT, else SIGTERM
        QTest::newRow("Ctrl+C") << true;
        QTest::newRow("SIGTERM") << false;
    }
    void theProgramStopsOnASignal() {
        QFETCH(bool, interrupt);
        PrinterModel model;
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        QProcess cli;
        cli.start(
            qEnvironmentVariable("VANTELLO_BIN_DIR") + "/vantello-cli",
            {"load", samplePath_, "--lan", QString("127.0.0.1:%1").arg(face.port()), "--json"});
        QVERIFY(cli.waitForStarted());
        // Stopped inside the 5 s pause after the CR frame.
        QTRY_COMPARE_WITH_TIMEOUT(model.report().frames, QStringList{"CR"}, 10000);
        if (interrupt)
            ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        else
            cli.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 10000);
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 130);
        const QList<QJsonObject> json = jsonLines(QString::fromUtf8(cli.readAllStandardOutput()));
        QCOMPARE(json.value(0)["result"].toString(), QString("interrupted"));
        QCOMPARE(json.value(0)["lines_sent"].toInt(), 0);
        // The printer saw only the one frame, and the link was closed.
        QTRY_VERIFY(model.report().bytesReceived == 21);
        QCOMPARE(model.report().frames, QStringList{"CR"});
    }
};

QTEST_GUILESS_MAIN(TestE2ECli)
#include "tst_e2e_cli.moc"
