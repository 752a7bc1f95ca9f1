// A tile's run at the production desk on fake printers and a real ledger file: what the printer
// gets, what the ledger and the log record, and what the tile shows. Refusals send nothing and
// spend no number; tiles started at once get distinct, consecutive numbers; a failed load is
// never stamped. And the station's command line, read into a job.
#include "DeskRig.h"
#include "FakePlugPlatform.h"
#include "station/LedgerPassword.h"
#include "station/StationArguments.h"
#include "station/TileRunner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <deque>
#include <functional>
#include <libpq-fe.h>

// Drives single runs, the runner around them and the two text parsers without a real printer.
// DeskRig supplies the job setup, one fake per printer, a ledger and a log; a case alters
// rig.setup or a fake's script first, then calls rig.run() directly or goes through TileRunner,
// whose end arrives as the ended signal. The verdict is then compared with what the ledger and the
// log hold, and tileView() turns progress or verdict into the words on the tile. The command line
// and connection string cases need no rig and look only at the parsed result.
class TestTileRun : public QObject {
    Q_OBJECT

private slots:
    void aStampedLoadIsRecordedInTheLedgerAndTheLog() {
        DeskRig rig;
        const TileVerdict verdict = rig.run(0);
        QVERIFY(verdict.ok());
        QCOMPARE(verdict.result.serialNo, QString("26C0001"));
        QCOMPARE(rig.ledgerStates(), QStringList{"26C0001 stamped"});
        const QList<QJsonObject> log = rig.log();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0]["target"].toString(), QString("lan:10.0.0.21:9100"));
        QCOMPARE(log[0]["result"].toString(), QString("ok"));
        QCOMPARE(log[0]["serial_no"].toString(), QString("26C0001"));
        QCOMPARE(log[0]["file_crc32"].toString(), crcText(sample().crc32));

        // No progress is passed, so the view shows the verdict: "O K" alone as the verdict, and
        // joined with the number, "O K 26C0001", as the state.
        const TileView view = tileView(std::nullopt, verdict, 12.5);
        QCOMPARE(view.verdict, QString("O K"));
        QCOMPARE(view.state, QString("O K 26C0001"));
    }

    // A record the log cannot take does not undo the printer's verdict; the tile notes it.
    void aLogThatCannotBeWrittenIsNoted() {
        DeskRig rig;
        // The folder "gone" is not there, so the log file cannot be created, while the printer and
        // the ledger are unaffected.
        rig.setup.job.log = rig.dir.filePath("gone/line3.log");
        const TileVerdict verdict = rig.run(0);
        QVERIFY(verdict.ok());
        const QString notes = tileView(std::nullopt, verdict, 1).notes;
        QVERIFY2(notes.contains("The record was not appended to " + rig.setup.job.log),
                 qPrintable(notes));
    }

    void aFailedLoadIsNeverStamped() {
        DeskRig rig;
        // The run breaks off at a send, after its number was taken. The verdict therefore carries
        // no number, yet the ledger keeps 26C0001 as failed.
        rig.fakes[0].script = [](FakeTransport& t) { t.failSendAt = 10; };
        const TileVerdict verdict = rig.run(0);
        QVERIFY(!verdict.ok());
        QCOMPARE(verdict.result.serialNo, std::nullopt);
        QCOMPARE(rig.ledgerStates(), QStringList{"26C0001 failed"});
        QCOMPARE(rig.log().value(0)["result"].toString(), QString("failed"));
        QVERIFY(rig.log().value(0)["stamp"].isNull());
        const TileView view = tileView(std::nullopt, verdict, 3);
        QCOMPARE(view.verdict, QString("FAILED"));
        QCOMPARE(view.detail, verdict.result.message);
        QVERIFY(!view.detail.isEmpty());
    }

    // Refused before anything is sent: no link is opened, no number spent, the tile says why
    // and the log has the record.
    void refusalsSendNothingAndSpendNoNumber_data() {
        QTest::addColumn<std::function<void(DeskRig&)>>("arrange");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("firmware changed since the job was made")
            << std::function<void(DeskRig&)>(
                   [](DeskRig& rig) { rig.setup.job.firmwareCrc32 = "0BADF00D"; })
            << "bad-file"
            << "0BADF00D";
        QTest::newRow("firmware file gone") << std::function<void(DeskRig&)>([](DeskRig& rig) {
            QFile::remove(rig.setup.job.firmware);
        }) << "bad-file"
                                            << "fw.hex";
        QTest::newRow("USB printer not there") << std::function<void(DeskRig&)>([](DeskRig& rig) {
            rig.setup.checkDevice = [](const LinkTarget&) { return QString("no such device"); };
        }) << "open-failed"
                                               << "lan:10.0.0.21:9100: no such device";
        QTest::newRow("ledger out of reach") << std::function<void(DeskRig&)>([](DeskRig& rig) {
            rig.setup.ledger = rig.dir.filePath("gone/line3.jsonl");
        }) << ""
                                             << "gone/line3.jsonl";
    }
    void refusalsSendNothingAndSpendNoNumber() {
        QFETCH(std::function<void(DeskRig&)>, arrange);
        QFETCH(QString, result);
        QFETCH(QString, message);
        DeskRig rig;
        // Must come before the run, which works from the setup as it is changed here.
        arrange(rig);
        const TileVerdict verdict = rig.run(0);
        // The fake's transport stays unset when no link was opened, which is stronger evidence
        // than a count of bytes sent.
        QVERIFY(!rig.fakes[0].transport.has_value());
        QVERIFY2(verdict.result.message.contains(message), qPrintable(verdict.result.message));
        QVERIFY(rig.ledgerStates().isEmpty());
        const QJsonObject record = rig.log().value(0);
        // The log and the tile must give the operator the same reason, word for word.
        QCOMPARE(record["message"].toString(), verdict.result.message);
        if (!result.isEmpty())
            QCOMPARE(record["result"].toString(), result);
        QCOMPARE(tileView(std::nullopt, verdict, 0).verdict, QString("FAILED"));
    }

    // With both values in the message, the one the job expects and the one the file has, the
    // operator can tell which image is at hand.
    void theRefusedImageShowsBothCrcs() {
        DeskRig rig;
        rig.setup.job.firmwareCrc32 = "0BADF00D";
        const QString message = rig.run(0).result.message;
        QVERIFY2(message.contains("0BADF00D") && message.contains(crcText(sample().crc32)),
                 qPrintable(message));
    }

    // Each tile reserves its own number as it starts: four at once get four distinct,
    // consecutive ones, and the log a record each.
    void tilesStartedTogetherGetDistinctConsecutiveNumbers() {
        DeskRig rig(4);
        // Sized before the threads start, so each writes only its own element and the list never
        // grows under them.
        QList<TileVerdict> verdicts(4);
        std::vector<std::unique_ptr<QThread>> threads;
        // The index is captured by value: by reference, every thread would read the loop's
        // changing variable. The threads are all created before the first is started, which keeps
        // their starts close together.
        for (int i = 0; i < 4; ++i)
            threads.emplace_back(QThread::create([&, i] { verdicts[i] = rig.run(i); }));
        for (const auto& thread : threads)
            thread->start();
        // The verdicts may be read only once their threads have finished.
        for (const auto& thread : threads)
            QVERIFY(thread->wait(60000));
        QStringList numbers;
        // A run without a number becomes "none", which cannot match any expected entry.
        for (const TileVerdict& verdict : verdicts)
            numbers << verdict.result.serialNo.value_or("none");
        // Which tile gets which number depends on the threads' timing, so only the sorted set is
        // fixed. Comparing it with the exact list shows both that no number repeats and that none
        // is left out.
        numbers.sort();
        QCOMPARE(numbers, (QStringList{"26C0001", "26C0002", "26C0003", "26C0004"}));
        QCOMPARE(rig.log().size(), 4);
        StationCounts counts;
        for (const TileVerdict& verdict : verdicts)
            counts.add(verdict);
        QCOMPARE(counts.loaded, 4);
        QCOMPARE(counts.numbers, 4);
    }

    // The runner keeps the run off the caller's thread and the last verdict until the next
    // run; a second start while one runs does nothing.
    void theRunnerKeepsTheLastVerdictUntilTheNextRun() {
        DeskRig rig;
        // Declared after the rig, the runner is destroyed before it, so the setup and the stop
        // object it was given outlive it.
        TileRunner runner(rig.setup, 0, rig.stop);
        QCOMPARE(runner.name(), QString("Printer 1: LAN 10.0.0.21"));
        QCOMPARE(runner.view().state, QString("Connect a printer"));
        // The spy is set up before the first start so that the signal cannot be missed. Each
        // wait() returns on a further signal, so the same spy serves both runs.
        QSignalSpy ended(&runner, &TileRunner::ended);
        QVERIFY(runner.startRun());
        QVERIFY(!runner.startRun());
        QVERIFY(ended.wait(60000));
        QCOMPARE(runner.view().state, QString("O K 26C0001"));
        // The script is changed between runs, when the first has ended and the second has not
        // begun.
        rig.fakes[0].script = [](FakeTransport& t) { t.failSendAt = 10; };
        QVERIFY(runner.startRun());
        // The old verdict is gone as soon as startRun() returns, not only when the new run ends.
        QCOMPARE(runner.view().verdict, QString());
        QVERIFY(ended.wait(60000));
        QCOMPARE(runner.view().verdict, QString("FAILED"));
        QCOMPARE(rig.ledgerStates(), (QStringList{"26C0001 stamped", "26C0002 failed"}));
    }

    // A "when plugged" USB tile starts by itself once its printer has settled, shows its watch
    // in words, and loads a printer that stays plugged in once; plugged in again, the next.
    void aPluggedInPrinterStartsItsTileOnce() {
        DeskRig rig;
        // The last field is whenPlugged, which makes the tile start by itself.
        rig.setup.job.links = {StationLink{StationLinkKind::Usb, "RP80-0042", {}, true}};
        FakePlugPlatform* plug = nullptr;
        // The caller owns the platform; the test keeps only a bare pointer to move its clock and
        // plug printers. The check after the runner's construction shows that the factory has been
        // called by then.
        rig.setup.plugPlatforms = [&](const LinkTarget&) {
            auto platform = std::make_unique<FakePlugPlatform>();
            plug = platform.get();
            return platform;
        };
        TileRunner runner(rig.setup, 0, rig.stop);
        QVERIFY(plug);
        QCOMPARE(runner.view().plug, QString("Waiting for the printer"));
        const WatchedDevice& printer = samplePrinters().first();
        QSignalSpy ended(&runner, &TileRunner::ended);
        plug->watcher.plug(printer);
        QTRY_COMPARE(runner.view().plug, QString("Printer plugged in, settling"));
        // Settling is measured on the fake clock, so without this step the tile would go on
        // settling and no run would start.
        plug->clock.advance(PlugTrigger::SettleSeconds);
        QVERIFY(ended.wait(60000));
        QCOMPARE(runner.view().state, QString("O K 26C0001"));
        QTRY_COMPARE(runner.view().plug,
                     QString("Printer plugged in: unplug it to load the next one"));
        plug->clock.advance(10);
        // Time moves on and three real ticks pass with the printer still plugged in, giving a
        // repeated start its chance. The ledger's two entries at the end also show that no extra
        // number was spent.
        QTest::qWait(3 * PluggedStart::TickMs);
        QCOMPARE(ended.size(), 1);
        // Unplugging arms the tile again. The same sample printer then counts as the next one and
        // gets 26C0002.
        plug->watcher.unplug(printer.node);
        QTRY_COMPARE(runner.view().plug, QString("Waiting for the printer"));
        plug->watcher.plug(printer);
        QTRY_COMPARE(runner.view().plug, QString("Printer plugged in, settling"));
        plug->clock.advance(PlugTrigger::SettleSeconds);
        QVERIFY(ended.wait(60000));
        QCOMPARE(rig.ledgerStates(), (QStringList{"26C0001 stamped", "26C0002 stamped"}));
    }

    // A link the watch cannot serve says why on its tile and still starts by hand.
    void aLanTileCannotWatchForItsPrinter() {
        DeskRig rig;
        // The rig's first link is a LAN one, so asking it to watch gives a reason in the plug text
        // instead of a waiting state.
        rig.setup.job.links[0].whenPlugged = true;
        TileRunner runner(rig.setup, 0, rig.stop);
        QVERIFY(runner.view().plug.startsWith("cannot watch for the printer: "));
        QSignalSpy ended(&runner, &TileRunner::ended);
        QVERIFY(runner.startRun());
        QVERIFY(ended.wait(60000));
        QCOMPARE(runner.view().state, QString("O K 26C0001"));
    }

    void aRunUnderWayShowsItsStage_data() {
        QTest::addColumn<PrinterProgress>("progress");
        QTest::addColumn<QString>("state");
        // The second field of the progress is its percentage, which the "Loading 42%" row shows in
        // words.
        QTest::newRow("no stage yet") << PrinterProgress{} << "Waiting for the printer";
        QTest::newRow("loading") << PrinterProgress{LoadStage::Firmware, 42, 200, 2.0}
                                 << "Loading 42%";
        QTest::newRow("stamping, the load whole")
            << PrinterProgress{LoadStage::SerialNo, 78, 514, 5.0} << "Stamping";
    }
    void aRunUnderWayShowsItsStage() {
        QFETCH(PrinterProgress, progress);
        QFETCH(QString, state);
        // A finished verdict with a number is passed along on purpose: if progress did not take
        // precedence, its outcome would show up in the view.
        TileVerdict last;
        last.result.serialNo = "26C0001";
        // The run under way hides the last verdict.
        const TileView view = tileView(progress, last, 1);
        QCOMPARE(view.state, state);
        // While loading, the bar follows the progress, 42 giving 42. While stamping it stands at
        // 100 whatever the progress says, so 78 gives 100.
        QCOMPARE(view.percent, progress.stage == LoadStage::SerialNo ? 100 : progress.percent);
        QCOMPARE(view.verdict, QString());
    }

    void theCommandLineGivesAJob() {
        // The file has to exist, since the parser reads it to put its CRC into the job.
        const QString firmware = QDir(QDir::tempPath()).filePath("tst_tile_run.hex");
        QFile file(firmware);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sample().text);
        file.close();
        const StationStart start = parseStationArguments(
            {firmware, "--ledger", "/srv/l.jsonl", "--lan", "10.0.0.21", "--serial", "/dev/ttyUSB0",
             "--lan", "10.0.0.22", "--baud", "115200", "--when-plugged", "--log", "/srv/l.log"});
        QVERIFY2(start.error.isEmpty(), qPrintable(start.error));
        QVERIFY(start.job);
        QCOMPARE(start.job->firmwareCrc32, crcText(sample().crc32));
        QCOMPARE(start.job->log, QString("/srv/l.log"));
        // Links keep the order of the command line, kinds mixed. --baud and --when-plugged come
        // after the last --lan but apply to the serial link alone, where 115200 becomes
        // "115200,N,8,1"; the LAN links keep empty settings and no watch.
        const QList<StationLink> links{
            {StationLinkKind::Lan, "10.0.0.21", {}, false},
            {StationLinkKind::Serial, "/dev/ttyUSB0", "115200,N,8,1", true},
            {StationLinkKind::Lan, "10.0.0.22", {}, false}};
        QCOMPARE(start.job->links, links);
        QFile::remove(firmware);
    }

    // An empty "error" means the command line must be accepted without complaint; otherwise it is
    // a part of the expected message.
    void theCommandLineIsRefusedOrNamesAJobFile_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("jobFile");
        QTest::addColumn<QString>("error");
        QTest::newRow("a job file") << QStringList{"line3.vjob"} << "line3.vjob"
                                    << "";
        QTest::newRow("nothing: the window asks for a job file") << QStringList{} << ""
                                                                 << "";
        QTest::newRow("two files") << QStringList{"a.vjob", "b.vjob"} << ""
                                   << "give one job file";
        QTest::newRow("no ledger") << QStringList{"fw.hex", "--lan", "10.0.0.21"} << ""
                                   << "needs --ledger";
        QTest::newRow("a rate not in the table")
            << QStringList{"fw.hex", "--ledger", "l", "--serial", "COM1", "--baud", "1000"} << ""
            << "--baud 1000";
        QTest::newRow("a firmware file that is not there")
            << QStringList{"/nonexistent/fw.hex", "--ledger", "l", "--lan", "10.0.0.21"} << ""
            << "/nonexistent/fw.hex";
        QTest::newRow("an unknown option") << QStringList{"fw.hex", "--fast"} << ""
                                           << "fast";
    }
    void theCommandLineIsRefusedOrNamesAJobFile() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, jobFile);
        QFETCH(QString, error);
        const StationStart start = parseStationArguments(arguments);
        QCOMPARE(start.jobFile, jobFile);
        // The empty case is tested apart because contains() is true for an empty string and would
        // let any error pass.
        QVERIFY2(error.isEmpty() ? start.error.isEmpty() : start.error.contains(error),
                 qPrintable(start.error));
        // No row yields a job, not even the one naming a job file: there the parser hands back
        // only the path.
        QVERIFY(!start.job);
    }

    // The password asked for reaches libpq as typed, whatever it holds; the string's own
    // options stay.
    void thePasswordJoinsTheConnectionString_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("option"); // another option the string gives, "key=value"
        QTest::newRow("URI") << "postgresql://station@db/vantello"
                             << "dbname=vantello";
        // The scheme in capitals must still be taken for a URI, and the password has to join a
        // query that already has an option.
        QTest::newRow("URI with options") << "POSTGRESQL://station@db/vantello?connect_timeout=5"
                                          << "connect_timeout=5";
        QTest::newRow("keywords") << "host=db dbname=vantello"
                                  << "host=db";
    }
    void thePasswordJoinsTheConnectionString() {
        QFETCH(QString, ledger);
        QFETCH(QString, option);
        // Holds characters that mean something in one form or the other: @, &, ?, = and % in a
        // URI, and the space, quote and backslash in keyword strings. Each form needs its own
        // escaping for the text to come back unchanged.
        const QString password = "p@ss w'd\\&?=%";
        const QByteArray connection = ledgerWithPassword(ledger, password).toUtf8();
        char* error = nullptr;
        // libpq's own parser is the judge, and it needs no server. It returns null on a malformed
        // string and then leaves the reason in error.
        PQconninfoOption* options = PQconninfoParse(connection.constData(), &error);
        QVERIFY2(options, error);
        QMap<QString, QString> values;
        // The array ends at an entry whose keyword is null, and options without a value have a
        // null val, which must not be read. The values are copied into the map before the array is
        // freed.
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (o->val)
                values[o->keyword] = QString::fromUtf8(o->val);
        PQconninfoFree(options);
        QCOMPARE(values.value("password"), password);
        const QStringList keyValue = option.split('=');
        QCOMPARE(values.value(keyValue[0]), keyValue[1]);
    }
};

QTEST_GUILESS_MAIN(TestTileRun)
#include "tst_tile_run.moc"
