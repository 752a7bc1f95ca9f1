// The station loop as an operator meets it: the real program on a pseudo-terminal of its own
// (its controlling terminal, so Ctrl+C typed there reaches it as SIGINT), loading and stamping
// simulated LAN printers with the numbers of a real ledger, up to the end of its series.
#include "E2ESample.h"
#include "PtyPair.h"
#include "production/FileLedger.h"
#include "sim/PrinterModel.h"
#include "sim/TcpFace.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// The station program with the pseudo-terminal's slave as its standard input, output and
// error; the test reads the screen and types on the master.
class StationTerminal {
public:
    void start(const QStringList& arguments) {
        const QString slave = QString::fromLocal8Bit(pty_.slavePath());
        program_.setStandardInputFile(slave);
        program_.setStandardOutputFile(slave);
        program_.setStandardErrorFile(slave);
        program_.setChildProcessModifier([] {
            ::setsid();
            ::ioctl(STDIN_FILENO, TIOCSCTTY, 0);
        });
        program_.start(qEnvironmentVariable("VANTELLO_BIN_DIR") + "/vantello-cli", arguments);
    }

    // Waits, with the test's event loop running (the simulated printers live in it), until the
    // screen has shown the text `count` times; the screen's CR LF read as LF.
    bool waitFor(const QByteArray& text, int count = 1, int timeoutMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        while (screen().count(text) < count) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QTest::qWait(20);
            pollfd ready{pty_.master(), POLLIN, 0};
            char buffer[4096];
            if (::poll(&ready, 1, 0) > 0) {
                const ssize_t got = ::read(pty_.master(), buffer, sizeof buffer);
                if (got > 0)
                    seen_.append(buffer, got);
            }
        }
        return true;
    }

    void type(const QByteArray& keys) { QVERIFY(pty_.writeMaster(keys)); }

    bool finished(int timeoutMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        while (program_.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
            waitFor("never shown", 1, 100);
        // What it wrote last may still wait in the terminal, behind its progress lines.
        waitFor("never shown", 1, 200);
        return program_.state() == QProcess::NotRunning;
    }

    QByteArray screen() const { return QByteArray(seen_).replace("\r\n", "\n"); }
    int exitCode() const {
        return program_.exitStatus() == QProcess::NormalExit ? program_.exitCode() : -1;
    }

private:
    PtyPair pty_;
    QProcess program_;
    QByteArray seen_;
};

const QByteArray Prompt = "and press Enter (q to quit): ";
} // namespace

class TestStation : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString firmware_;
    int ledgers_ = 0;

    QString newLedger(const QString& first) {
        const QString path = dir_.filePath(QStringLiteral("ledger%1.jsonl").arg(++ledgers_));
        return initLedger(path, first) ? QString() : path;
    }

    // Starts the station on the printer that face serves, with a new ledger starting at first:
    // the ledger's path once the station shows its prompt, else "".
    QString startStation(StationTerminal& station, const TcpFace& face,
                         const QString& first = "26C0001") {
        const QString ledger = newLedger(first);
        if (ledger.isEmpty())
            return {};
        station.start({"station", firmware_, "--ledger", ledger, "--lan",
                       QString("127.0.0.1:%1").arg(face.port())});
        return station.waitFor(Prompt) ? ledger : QString();
    }

private slots:
    void init() {
        firmware_ = dir_.filePath("fw.hex");
        QFile file(firmware_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(sample().text), qint64(sample().text.size()));
    }

    void loadsAndStampsOnePrinterAfterAnother() {
        PrinterModel model;
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        StationTerminal station;
        const QString ledger = startStation(station, face);
        QVERIFY2(!ledger.isEmpty(), station.screen().constData());

        // What lies on disk from now on is not what the station loads.
        QFile changed(firmware_);
        QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        changed.write("S00600004844521B\n");
        changed.close();

        station.type("\n");
        QVERIFY2(station.waitFor(Prompt, 2, 120000), station.screen().constData());
        QVERIFY2(station.screen().contains("\n================================================\n"
                                           "   O K      26C0001\n"
                                           "================================================\n"),
                 station.screen().constData());
        QVERIFY(!station.screen().contains('\a'));
        const PrinterReport report = model.report();
        QCOMPARE(report.serialNumbers, QStringList{"26C0001"});
        QCOMPARE(report.image.value(0).bytes, sample().image);

        station.type("q\n");
        QVERIFY(station.finished());
        QCOMPARE(station.exitCode(), 0);
        QVERIFY2(station.screen().endsWith("\nStation ended: 1 printer(s) loaded, 0 failed\n"
                                           "Numbers used: 26C0001 stamped\n"),
                 station.screen().constData());
        const LedgerContents contents = FileLedger(ledger).read();
        QCOMPARE(contents.count(LedgerState::Stamped), qsizetype(1));
        QCOMPARE(contents.entries.last().firmware.file, "fw.hex");
    }

    void aFailureRingsTheBellAndCtrlCEndsTheLoop() {
        PrinterModel model;
        Misbehaviour refuse;
        refuse.refuseConnections = true;
        model.setMisbehaviour(refuse);
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        StationTerminal station;
        const QString ledger = startStation(station, face);
        QVERIFY2(!ledger.isEmpty(), station.screen().constData());
        station.type("\n");
        QVERIFY2(station.waitFor(Prompt, 2, 60000), station.screen().constData());
        QVERIFY2(station.screen().contains("   F A I L E D      26C0001\n"
                                           "   LAN Port ERROR!! Number= 0 Connection refused\n"
                                           "================================================\n"
                                           "\n\a"),
                 station.screen().constData());

        station.type("\x03");
        QVERIFY(station.finished());
        QCOMPARE(station.exitCode(), 1);
        QVERIFY2(station.screen().endsWith("\nStation ended: 0 printer(s) loaded, 1 failed\n"
                                           "Numbers used: 26C0001 failed\n"),
                 station.screen().constData());
        QCOMPARE(FileLedger(ledger).read().count(LedgerState::Failed), qsizetype(1));
    }

    // The ledger cannot take the outcome of a stamped printer (its file was moved away during
    // the load): the printer is served, the station says so and ends as a run that did not
    // complete.
    void anOutcomeTheLedgerCannotTakeIsAFailedRun() {
        PrinterModel model;
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        StationTerminal station;
        const QString ledger = startStation(station, face);
        QVERIFY2(!ledger.isEmpty(), station.screen().constData());
        station.type("\n");
        QElapsedTimer waited;
        waited.start();
        while (!FileLedger(ledger).read().count(LedgerState::Reserved) && waited.elapsed() < 30000)
            station.waitFor("never shown", 1, 20);
        QVERIFY(QFile::rename(ledger, ledger + ".moved"));
        QVERIFY2(station.waitFor(Prompt, 2, 120000), station.screen().constData());
        QVERIFY2(station.screen().contains("   O K      26C0001\n"), station.screen().constData());
        QVERIFY2(station.screen().contains(
                     "vantello-cli: error: the outcomes could not be recorded: "
                     "their numbers stay reserved, never confirmed, and are "
                     "never handed out again: " +
                     ledger.toUtf8() + ": no such ledger (vantello-cli ledger init makes one)\n"),
                 station.screen().constData());

        station.type("q\n");
        QVERIFY(station.finished());
        QCOMPARE(station.exitCode(), 1);
        QCOMPARE(model.report().serialNumbers, QStringList{"26C0001"});
        QCOMPARE(FileLedger(ledger + ".moved").read().unconfirmed().size(), qsizetype(1));
    }

    // The series runs out after a printer was stamped: the station ends, says why, and does
    // not claim that nothing was sent.
    void theSeriesEndEndsTheStation() {
        PrinterModel model;
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        StationTerminal station;
        const QString ledger = startStation(station, face, "26C9999");
        QVERIFY2(!ledger.isEmpty(), station.screen().constData());
        station.type("\n");
        QVERIFY2(station.waitFor(Prompt, 2, 120000), station.screen().constData());
        QVERIFY2(station.screen().contains("   O K      26C9999\n"), station.screen().constData());

        station.type("\n");
        QVERIFY(station.finished());
        QCOMPARE(station.exitCode(), 1);
        QVERIFY2(station.screen().endsWith(
                     "\nStation ended: 1 printer(s) loaded, 0 failed\n"
                     "Numbers used: 26C9999 stamped\n"
                     "The series is used up: start a new one with vantello-cli ledger init "
                     "NEWFILE --first NUMBER\n"),
                 station.screen().right(600).constData());
        QCOMPARE(model.report().serialNumbers, QStringList{"26C9999"});
        QCOMPARE(FileLedger(ledger).read().count(LedgerState::Stamped), qsizetype(1));
    }
};

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
