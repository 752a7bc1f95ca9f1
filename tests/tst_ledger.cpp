// The serial-number ledger through the real program (vantello-cli ledger init|show, and two
// stamp runs at once against simulated LAN printers) and through helper processes that take
// numbers with the real ledger code: four at once on one series, killed at random moments, cut
// short mid-write by the kernel; the series' end; files that are not ledgers; lines edited or
// damaged by hand; a stop while another process holds the ledger.
#include "E2ESample.h"
#include "FileBytes.h"
#include "production/FileLedger.h"
#include "sim/PrinterModel.h"
#include "sim/TcpFace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <array>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What a finished child process left behind. An exitCode of -1 stands for an end by a signal, so a
// test can tell a killed helper from one that chose its own exit code.
struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

// initTestCase skips the whole run when VANTELLO_BIN_DIR is empty, so the path built here does not
// fall back to the root directory.
QString binary(const QString& name) {
    return qEnvironmentVariable("VANTELLO_BIN_DIR") + u'/' + name;
}

// Runs a built program to its end; as root with asNobody, as the user nobody.
Ran run(const QString& name, const QStringList& arguments, bool asNobody = false) {
    // The program stays at the head of the list, so a wrapper command can be put in front of it
    // and the line still reads in the order it is run.
    QStringList command{binary(name)};
    if (asNobody && ::getuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        // Root may open a file whatever its mode, so a permission test run as root would see no
        // refusal. setpriv changes user, group and supplementary groups before it starts the real
        // program; without --clear-groups the child would keep root's groups.
        command = QStringList{"setpriv", "--reuid=" + QString::number(nobody->pw_uid),
                              "--regid=" + QString::number(nobody->pw_gid), "--clear-groups"} +
                  command;
    }
    // Taking the head off leaves what must come before the caller's arguments: nothing for a plain
    // run, or the setpriv options followed by the real program's path.
    const QString program = command.takeFirst();
    QProcess process;
    process.start(program, command + arguments);
    process.waitForFinished(60000);
    // A crash or a signal makes exitStatus() something other than NormalExit, and exitCode() then
    // means nothing, so it is replaced by -1. The test of a write cut short by a kill relies on
    // this value.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The series' numbers, restated here: the last four characters count on.
QString numberAt(const QString& first, int offset) {
    // With "26C0001" and offset 1, the prefix is "26C" and the count "0001" becomes 2, padded back
    // to "0002", which gives "26C0002". The padding sets a least width and nothing wraps, so the
    // sum has to stay at or below 9999 to keep the number's length.
    return first.chopped(4) +
           QString::number(first.right(4).toInt() + offset).rightJustified(4, '0');
}

// The numbers come in rising order and, up to 9999, with equal length, so this is also their order
// as text. Tests may therefore sort the numbers they collected and compare the two lists directly.
QStringList numbersFrom(const QString& first, int count) {
    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers << numberAt(first, i);
    return numbers;
}

// Keeps the order of the entries and drops no repeats. Compared with numbersFrom(), the result
// thus shows a gap, a repeat or a wrong order in one check.
QStringList reservedNumbers(const LedgerContents& ledger) {
    QStringList numbers;
    for (const LedgerEntry& entry : ledger.entries)
        if (entry.state == LedgerState::Reserved)
            numbers << entry.number;
    return numbers;
}

// A ledger written by hand, as docs/ledger.md describes it: two printers of a batch on line3
// (one stamped, one failed), a line damaged by hand, a stamp alone on line4 the next day that
// was never confirmed.
QByteArray handWritten() {
    // QFINDTESTDATA looks the fixture up from the test's source and build locations, so the test
    // does not depend on the directory it is started in.
    return contents(QFINDTESTDATA("data/hand-written-ledger.jsonl"));
}
} // namespace

// Each test function, and each data row, works on a ledger path of its own in one temporary
// directory, so none depends on the numbers another has taken. Most tests make the ledger through
// the real program, let helpers or loaders change it, then read it back with FileLedger or byte
// for byte.
class TestLedger : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Counts up across all tests and data rows and is not reset, so the same path is not given out
    // twice within a run.
    int files_ = 0;

    // Gives a name without creating the file. The tests of init need that, because init refuses a
    // path that already exists.
    QString newPath() { return dir_.filePath(QStringLiteral("ledger%1.jsonl").arg(++files_)); }

    // Returns an empty path when init fails. The bare return inside QVERIFY does not fit a
    // function that returns a value, so each caller checks the path itself before using it.
    QString initialised(const QString& first) {
        const QString path = newPath();
        const Ran init = run("vantello-cli", {"ledger", "init", path, "--first", first});
        return init.exitCode == 0 ? path : QString();
    }

private slots:
    // Qt Test runs this before the other test functions, and a skip here skips them all, rather
    // than letting each fail on a program it cannot start.
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("VANTELLO_BIN_DIR"))
            QSKIP("VANTELLO_BIN_DIR names the built programs; CTest sets it");
        // The user nobody reaches the files of the unreadable case.
        QVERIFY(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther));
    }

    // The rows sit on both sides of the length limits: 7 and 10 characters pass, 6 and 11 do not.
    // The series column holds the form that is stored, with outer blanks removed and letters in
    // upper case, which can differ from what was typed.
    void initTakesANumberThatCanCountOn_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("series"); // "" when refused
        QTest::addColumn<QString>("error");
        QTest::newRow("7 characters") << "26C0001"
                                      << "26C0001"
                                      << "";
        QTest::newRow("10 characters") << "L3-26-0001"
                                       << "L3-26-0001"
                                       << "";
        QTest::newRow("blanks around") << " 26C0001 "
                                       << "26C0001"
                                       << "";
        QTest::newRow("lower case, as the printer holds it") << "26c0001"
                                                             << "26C0001"
                                                             << "";
        QTest::newRow("6 characters")
            << "26C001"
            << ""
            << "first number \"26C001\" is not 7 to 10 printable ASCII characters";
        QTest::newRow("11 characters")
            << "26C00000001"
            << ""
            << "first number \"26C00000001\" is not 7 to 10 printable ASCII characters";
        QTest::newRow("last four not digits")
            << "26C000A"
            << ""
            << "first number \"26C000A\" does not end in four digits: its series could not "
               "count on";
    }

    void initTakesANumberThatCanCountOn() {
        QFETCH(QString, first);
        QFETCH(QString, series);
        QFETCH(QString, error);
        const QString path = newPath();
        const Ran init = run("vantello-cli", {"ledger", "init", path, "--first", first});
        // An empty series marks a row that must be refused. Besides the exact message, the path
        // must still be free: a file left by a failed init would block the corrected second try,
        // since init does not replace files.
        if (series.isEmpty()) {
            QCOMPARE(init.exitCode, 2);
            QCOMPARE(init.err, "vantello-cli: error: " + error + "\n");
            QVERIFY(!QFileInfo::exists(path));
            return;
        }
        QCOMPARE(init.exitCode, 0);
        QCOMPARE(init.err, QString());
        const QList<QByteArray> lines = contents(path).split('\n');
        QCOMPARE(lines.size(), 2); // one line and its end
        const QJsonObject line = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(line["format"].toString(), "vantello-ledger 1");
        QCOMPARE(line["series"].toString(), series);
        QCOMPARE(line["host"].toString(), LedgerStore::defaultHost());
        // Parsing ISO text gives a UTC time spec here only if the text carries its zone, so the
        // next check catches a ledger time written as local time without one.
        const QDateTime made = QDateTime::fromString(line["time"].toString(), Qt::ISODateWithMs);
        QCOMPARE(made.timeSpec(), Qt::UTC);
        // The program took the time a moment before this line runs, so the two cannot be equal.
        // The minute of tolerance also absorbs a slow machine.
        QVERIFY(qAbs(made.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        // Before anything is reserved, the next number is the first number itself, not the one
        // after it. value_or("") turns an absent number into a plain mismatch in the report.
        QCOMPARE(FileLedger(path).read().next().value_or(""), series);
    }

    void initNeverReplacesAFile() {
        const QString path = initialised("26C0001");
        QVERIFY(!path.isEmpty());
        const QByteArray before = contents(path);
        // The second init names another series, so if it replaced the file, the comparison of
        // contents below would show it.
        const Ran again = run("vantello-cli", {"ledger", "init", path, "--first", "27A0001"});
        QCOMPARE(again.exitCode, 2);
        QCOMPARE(again.err, "vantello-cli: error: " + path +
                                ": already exists; a new series needs a new file\n");
        QCOMPARE(contents(path), before);
        // Looks for names that go on after ".jsonl", such as a working copy left beside a ledger.
        // The directory is shared, so a leftover from an earlier test function would be found here
        // as well.
        QCOMPARE(QDir(dir_.path()).entryList({"*.jsonl.*"}, QDir::Files), QStringList());
    }

    // Names such as x and fw.hex stand for files this test does not create. The expected errors
    // are about the arguments alone, so these have to be judged before a file is looked for.
    void commandLineErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        const QString usage =
            "ledger takes init LEDGER --first NUMBER, show LEDGER, or import FILE URI (see "
            "vantello-cli ledger --help)";
        QTest::newRow("no command") << QStringList{"ledger"} << usage;
        QTest::newRow("unknown command") << QStringList{"ledger", "list", "x"} << usage;
        QTest::newRow("init without --first")
            << QStringList{"ledger", "init", "x"} << "ledger init needs --first NUMBER";
        QTest::newRow("--first with show")
            << QStringList{"ledger", "show", "x", "--first", "26C0001"}
            << "--first belongs to ledger init";
        QTest::newRow("bad --since") << QStringList{"ledger", "show", "x", "--since", "yesterday"}
                                     << "--since \"yesterday\" is not a date (2026-12-17) or a "
                                        "moment (2026-12-17T09:30:00Z)";
        QTest::newRow("--ledger with clear-nv")
            << QStringList{"clear-nv", "user", "--ledger", "x", "--lan", "127.0.0.1"}
            << "option --ledger does not apply to clear-nv";
        QTest::newRow("--ledger with --serial-no")
            << QStringList{"load", "fw.hex", "--ledger", "x", "--serial-no", "26C0001"}
            << "--ledger gives the numbers: no --serial-no with it";
        QTest::newRow("unknown option")
            << QStringList{"ledger", "show", "x", "--all"} << "Unknown option 'all'.";
        QTest::newRow("--first twice")
            << QStringList{"ledger", "init", "x", "--first", "26C0001", "--first", "27A0001"}
            << "option --first given twice";
        QTest::newRow("--since twice")
            << QStringList{"ledger", "show", "x", "--since", "2026-12-17", "--since", "2026-12-18"}
            << "option --since given twice";
    }

    void commandLineErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Ran ran = run("vantello-cli", arguments);
        QCOMPARE(ran.exitCode, 2);
        // The whole of standard error is compared, so a second message or an added usage text
        // would fail the row too. Standard output must stay empty for scripts that read it.
        QCOMPARE(ran.err, "vantello-cli: error: " + error + "\n");
        QCOMPARE(ran.out, QString());
    }

    void showTellsTheSeriesAndItsHistory() {
        const QString path = newPath();
        const QByteArray fixture = handWritten();
        QVERIFY(!fixture.isEmpty());
        QVERIFY(write(path, fixture));
        // The damage is reported on standard error while the exit code stays 0: show can still
        // tell the history, and only handing out numbers is barred.
        const QString damaged = "vantello-cli: warning: " + path +
                                ": line 5 cannot be read; no number is handed out until a "
                                "person mends it\n";

        const Ran text = run("vantello-cli", {"ledger", "show", path, "--since", "2026-12-17"});
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.err, damaged);
        // This line is expected twice in the output. It is the one number without a result, and
        // also the one line dated on or after 2026-12-17, so it appears under both headings.
        const QString unconfirmed =
            "  2026-12-17T09:00:00.000Z  26C0003  reserved  line4  serial:/dev/ttyUSB0  -  -\n";
        // The counts are of numbers, not of lines: a number's reservation and its later result are
        // two lines but one number issued. A bare date given to --since is read as midnight UTC,
        // as the last heading shows.
        QCOMPARE(text.out, "Series:          26C0001, begun 2026-12-16T08:00:00.000Z on line3\n"
                           "Next number:     none until the damaged lines are mended\n"
                           "Numbers issued:  3: 1 stamped, 1 failed, 1 reserved and never "
                           "confirmed\n"
                           "Damaged lines:\n"
                           "  line 5: cannot be read: {\"number\":\"26C00\n"
                           "Never confirmed:\n" +
                               unconfirmed + "Since 2026-12-17T00:00:00.000Z: 1 line(s)\n" +
                               unconfirmed);

        // Here --since takes a full moment with milliseconds instead of a date, so that it can
        // fall between two lines of the same batch.
        const Ran json = run("vantello-cli", {"ledger", "show", path, "--json", "--since",
                                              "2026-12-16T08:02:30.250Z"});
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(json.err, damaged);
        const QJsonObject shown = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(shown["series"].toString(), "26C0001");
        QVERIFY(shown["next"].isNull());
        // The damaged text is passed on as it stands in the file, cut off in the middle of the
        // number, so a person can find the line and mend it.
        const QJsonObject damagedLine{
            {"line", 5}, {"problem", "cannot be read"}, {"text", "{\"number\":\"26C00"}};
        QCOMPARE(shown["damaged"].toArray(), QJsonArray{damagedLine});
        QCOMPARE(shown["issued"].toInt(), 3);
        QCOMPARE(shown["stamped"].toInt(), 1);
        QCOMPARE(shown["failed"].toInt(), 1);
        QCOMPARE(shown["warnings"].toArray().size(), 1);
        const QJsonArray open = shown["unconfirmed"].toArray();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0].toObject()["number"].toString(), "26C0003");
        const QJsonArray records = shown["records"].toArray();
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].toObject(),
                 QJsonDocument::fromJson(handWritten().split('\n')[3]).object());
        // show is a reader: even with a damaged line in it, the file must be the same byte for
        // byte afterwards.
        QCOMPARE(contents(path), fixture);
    }

    void fourProcessesTakeDistinctConsecutiveNumbers() {
        const QString path = initialised("26C0001");
        QVERIFY(!path.isEmpty());
        // Two take their numbers one at a time, two in batches of five, all at once.
        const QList<int> batches{1, 1, 5, 5};
        // QProcess can be neither copied nor moved, so the vector holds pointers. All four are
        // started before the first is waited for, otherwise they would not compete for the ledger.
        std::vector<std::unique_ptr<QProcess>> takers;
        for (const int batch : batches) {
            takers.push_back(std::make_unique<QProcess>());
            takers.back()->start(binary("ledger_helper"), {path, "25", QString::number(batch)});
        }
        QStringList taken;
        for (size_t i = 0; i < takers.size(); ++i) {
            QProcess& taker = *takers[i];
            QVERIFY(taker.waitForFinished(60000));
            QVERIFY2(taker.exitCode() == 0, taker.readAllStandardError().constData());
            const QStringList lines =
                QString::fromUtf8(taker.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            // Each taker prints one line per batch: 25 numbers make 25 lines in batches of one and
            // 5 lines in batches of five.
            QCOMPARE(lines.size(), 25 / batches[i]);
            for (const QString& line : lines) {
                // A batch's numbers follow one another, in its targets' order.
                const QStringList numbers = line.split(u' ');
                // Only the numbers within one line must follow one another. Between two lines of
                // the same taker there may be a gap, because another process can reserve in
                // between.
                QCOMPARE(numbers, numbersFrom(numbers[0], batches[i]));
                taken << numbers;
            }
        }
        // The takers' numbers interleave in an order that differs from run to run, so they are
        // sorted first. Four times 25 must then give exactly 26C0001 to 26C0100; a repeated or
        // skipped number shifts the rest of the list and fails the comparison.
        taken.sort();
        QCOMPARE(taken, numbersFrom("26C0001", 100));

        const LedgerContents ledger = FileLedger(path).read();
        QCOMPARE(ledger.warnings, QStringList());
        QCOMPARE(ledger.count(LedgerState::Stamped), qsizetype(100));
        QCOMPARE(ledger.unconfirmed().size(), qsizetype(0));
        QCOMPARE(ledger.next().value_or(""), "26C0101");
    }

    void twoLoadersStampFromOneLedger() {
        const QString path = initialised("26C0001");
        QVERIFY(!path.isEmpty());
        std::array<PrinterModel, 4> models;
        Misbehaviour refuse;
        refuse.refuseConnections = true;
        // Only the last printer refuses, so the first loader has two good printers and the second
        // has one good and one that cannot be reached.
        models[3].setMisbehaviour(refuse);
        std::vector<std::unique_ptr<TcpFace>> faces;
        for (PrinterModel& model : models) {
            faces.push_back(std::make_unique<TcpFace>(model));
            // Port 0 lets the system choose a free port for each printer, so the test does not
            // collide with other listeners. The lan lambda reads the chosen port back afterwards.
            QVERIFY(faces.back()->start(QHostAddress::LocalHost, 0));
        }
        const auto lan = [&](int i) { return QString("127.0.0.1:%1").arg(faces[i]->port()); };
        std::array<QProcess, 2> loaders;
        for (int i = 0; i < 2; ++i)
            loaders[i].start(binary("vantello-cli"), {"stamp", "--ledger", path, "--json", "--lan",
                                                      lan(2 * i), "--lan", lan(2 * i + 1)});
        // The simulated printers live in this process. QTRY keeps its event loop running while it
        // waits, whereas waitForFinished() would block this thread without processing their
        // events.
        QTRY_VERIFY_WITH_TIMEOUT(loaders[0].state() == QProcess::NotRunning &&
                                     loaders[1].state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(loaders[0].exitCode(), 0);
        // The last printer refused the connection: nothing reached it, so the run may be retried.
        QCOMPARE(loaders[1].exitCode(), 3);

        // Each run's printers have consecutive numbers in the order given, each printer's image
        // holding its own; the printer that could not be reached has none.
        QStringList numbers;
        for (int i = 0; i < 2; ++i) {
            const QList<QByteArray> lines =
                loaders[i].readAllStandardOutput().trimmed().split('\n');
            QCOMPARE(lines.size(), 2);
            // Only the first printer's number is read from the JSON; the second is worked out as
            // the one after it. Checking the printers' own reports against these two proves that
            // the run's numbers are consecutive and in the order of the --lan options.
            const QString first =
                QJsonDocument::fromJson(lines[0]).object()["serial_no"].toString();
            numbers << first << numberAt(first, 1);
            QCOMPARE(models[2 * i].report().serialNumbers, QStringList{first});
        }
        QCOMPARE(models[1].report().serialNumbers, QStringList{numbers[1]});
        QCOMPARE(models[3].report().serialNumbers, QStringList());
        // Saved before the sort, which can move it. If the second loader reserved first, the list
        // is 0003, 0004, 0001, 0002 in its last digits: the unreached printer's number is 26C0002,
        // but after the sort index 3 holds 26C0004.
        const QString unreached = numbers[3];
        numbers.sort();
        QCOMPARE(numbers, numbersFrom("26C0001", 4));

        const LedgerContents ledger = FileLedger(path).read();
        QCOMPARE(ledger.count(LedgerState::Stamped), qsizetype(3));
        QList<LedgerEntry> failed;
        for (const LedgerEntry& entry : ledger.entries)
            if (entry.state == LedgerState::Failed)
                failed << entry;
        // The number meant for the unreached printer is recorded as failed, not given back: the
        // next number is 26C0005 although only three images were stamped.
        QCOMPARE(failed.size(), qsizetype(1));
        QCOMPARE(failed[0].number, unreached);
        QCOMPARE(failed[0].target, "lan:" + lan(3));
        QCOMPARE(ledger.next().value_or(""), "26C0005");
    }

    void killedTakersNeverIssueANumberTwice() {
        const QString path = initialised("26C0001");
        QVERIFY(!path.isEmpty());
        QStringList handedOut;
        // All rounds use the same file, so each starts from whatever state the last kills left. At
        // most 12 x 2 x 150 = 3600 numbers are taken, which keeps the series far from its end at
        // 26C9999.
        for (int round = 0; round < 12; ++round) {
            std::vector<std::unique_ptr<QProcess>> takers;
            for (int i = 0; i < 2; ++i) {
                takers.push_back(std::make_unique<QProcess>());
                takers.back()->start(binary("ledger_helper"), {path, "150", "3"});
                QVERIFY(takers.back()->waitForStarted());
            }
            // The kill comes at a random moment once numbers are being taken, however long a
            // loaded machine takes to start the takers.
            QVERIFY(takers.front()->waitForReadyRead(30000));
            // The upper bound is exclusive, so the wait is 5 to 59 ms. Varying it lets the kills
            // fall at different steps of a reservation from round to round.
            QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
            for (const auto& taker : takers) {
                taker->kill();
                QVERIFY(taker->waitForFinished(10000));
                QCOMPARE(taker->readAllStandardError(), QByteArray());
                handedOut << QString::fromUtf8(taker->readAllStandardOutput())
                                 .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            }
        }
        QVERIFY2(handedOut.size() > 0, "no taker got as far as a number");
        // A set holds each number once, so equal sizes mean that no number was handed out twice,
        // either within a taker or across rounds.
        QCOMPARE(QSet<QString>(handedOut.cbegin(), handedOut.cend()).size(), handedOut.size());

        // The ledger holds every number handed out, each reserved once, none skipped.
        const LedgerContents ledger = FileLedger(path).read();
        QVERIFY(!ledger.error);
        // A kill between two pages of a write may leave a torn last line; nothing else.
        for (const QString& warning : ledger.warnings)
            QVERIFY2(warning.endsWith("the last line is incomplete (a write was interrupted) and "
                                      "is ignored"),
                     qPrintable(warning));
        const QStringList reserved = reservedNumbers(ledger);
        // The ledger may hold more numbers than were printed, since a taker can be killed after
        // the reservation is written but before its output. So the reserved numbers must be an
        // unbroken run from the first, and the printed ones need only be among them.
        QCOMPARE(reserved, numbersFrom("26C0001", int(reserved.size())));
        for (const QString& number : handedOut)
            QVERIFY2(reserved.contains(number), qPrintable(number));
        // The offset equals the count of reserved numbers: with 10 reserved, 26C0001 to 26C0010,
        // the next is 26C0011. Numbers lost to a kill are thus passed over, not offered again.
        QCOMPARE(ledger.next().value_or(""), numberAt("26C0001", int(reserved.size())));
    }

    void theSeriesEndsBeforeItWouldWrap() {
        const QString path = newPath();
        // initLedger returns an error, so an empty result means success. Starting at 26C9997
        // leaves three numbers: 9997, 9998 and 9999.
        QVERIFY(!initLedger(path, "26C9997", "line3"));
        FileLedger ledger(path, {}, "line3");
        QCOMPARE(ledger.reserve({"a", "b"}, {}).numbers, QStringList({"26C9997", "26C9998"}));

        // A batch gets all its numbers or none.
        const QByteArray before = contents(path);
        // Two are asked for while one is left. Handing out 26C9999 and failing on the second would
        // leave one target of the batch without a number, so the file must stay unchanged and
        // 26C9999 must still be there for the single reservation below.
        const LedgerReservation tooMany = ledger.reserve({"c", "d"}, {});
        QCOMPARE(tooMany.numbers, QStringList());
        QVERIFY(tooMany.error);
        QCOMPARE(tooMany.error->message,
                 path + ": series 26C9997 has 1 of the 2 number(s) asked for left: it ends at "
                        "26C9999, since counting on would wrap to 26C0000 and issue numbers "
                        "again; start a new series (vantello-cli ledger init NEWFILE --first "
                        "NUMBER)");
        QCOMPARE(contents(path), before);

        QCOMPARE(ledger.reserve({"c"}, {}).numbers, QStringList{"26C9999"});
        // This message is kept and compared with the loader's output below, so the library and the
        // program must report the used-up series in the same words.
        const LedgerReservation usedUp = ledger.reserve({"d"}, {});
        QVERIFY(usedUp.error);
        QVERIFY(usedUp.error->message.contains("has 0 of the 1 number(s) asked for left"));

        // The loader refuses to start and sends nothing.
        PrinterModel model;
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        QProcess stamp;
        stamp.start(binary("vantello-cli"),
                    {"stamp", "--ledger", path, "--lan", QString("127.0.0.1:%1").arg(face.port())});
        QTRY_VERIFY_WITH_TIMEOUT(stamp.state() == QProcess::NotRunning, 30000);
        QCOMPARE(stamp.exitCode(), 2);
        QCOMPARE(QString::fromUtf8(stamp.readAllStandardError()),
                 "vantello-cli: error: " + usedUp.error->message + "\n");
        // Zero bytes at the printer shows that the number is reserved before the first byte is
        // sent. In the opposite order, a printer could be left half served with no number to
        // stamp.
        QCOMPARE(model.report().bytesReceived, qint64(0));

        const Ran show = run("vantello-cli", {"ledger", "show", path});
        QCOMPARE(show.exitCode, 0);
        QVERIFY2(show.out.contains("Next number:     none, the series is used up: start a new "
                                   "one (vantello-cli ledger init)\n"),
                 qPrintable(show.out));
    }

    void aWriteCutShortIsNeverAnIssuedNumber() {
        const QString path = initialised("26C0001");
        QVERIFY(!path.isEmpty());
        // Two batches of one take 26C0001 and 26C0002, so 26C0003 is the number that both
        // interrupted writes below are trying to reserve.
        QCOMPARE(run("ledger_helper", {path, "2", "1"}).exitCode, 0);
        const QByteArray whole = contents(path);

        // A full disk: the reservation fails, retry-safe, and the file is cut back to what it was.
        const Ran full = run("ledger_helper", {path, "1", "1", "full", "40"});
        QCOMPARE(full.exitCode, 3);
        QCOMPARE(full.out, QString());
        QCOMPARE(full.err, path + ": cannot be written: File too large\n");
        QCOMPARE(contents(path), whole);

        // A crash in the middle of the write leaves a torn last line.
        const Ran crash = run("ledger_helper", {path, "1", "1", "kill", "40"});
        QCOMPARE(crash.exitCode, -1);
        QCOMPARE(crash.out, QString());
        const QByteArray torn = contents(path);
        QCOMPARE(torn.size(), whole.size() + 40);
        QVERIFY(torn.startsWith(whole));

        const QString warning = path + ": the last line is incomplete (a write was interrupted) "
                                       "and is ignored";
        const Ran show = run("vantello-cli", {"ledger", "show", path});
        QCOMPARE(show.exitCode, 0);
        QCOMPARE(show.err, "vantello-cli: warning: " + warning + "\n");
        QVERIFY(show.out.contains("Next number:     26C0003\n"));
        // Reading leaves the torn end in place. Only a writer, which holds the ledger for itself,
        // may cut it off.
        QCOMPARE(contents(path), torn);

        // The next writer cuts the torn line off and carries on from the last whole one.
        const LedgerReservation next =
            FileLedger(path, {}, "line3").reserve({"lan:10.0.0.21:9100"}, {});
        QCOMPARE(next.numbers, QStringList{"26C0003"});
        QCOMPARE(next.warnings, QStringList{warning});
        const QByteArray after = contents(path);
        QVERIFY(after.startsWith(whole));
        // Parses everything after the last whole line. Torn bytes left in front of the new line,
        // or a second line behind it, would make the JSON invalid and the fields below empty.
        const QJsonObject added = QJsonDocument::fromJson(after.sliced(whole.size())).object();
        QCOMPARE(added["number"].toString(), "26C0003");
        QCOMPARE(added["state"].toString(), "reserved");
        QCOMPARE(added["target"].toString(), "lan:10.0.0.21:9100");
        QCOMPARE(FileLedger(path).read().warnings, QStringList());
    }

    void aDamagedLineNeverReissuesANumber_data() {
        // The line edited, from 1; 0: the file's last line end cut, and the last line edited.
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("from"); // "": the whole line
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("next"); // "" when the ledger refuses
        QTest::addColumn<int>("damagedLine");
        QTest::addColumn<QString>("problem");
        // One batch of three: lines 2 to 4 reserve 26C0001 to 26C0003, lines 5 to 7 stamp them.
        QTest::newRow("a reserved line's state edited")
            << 4 << QByteArray("reserved") << QByteArray("stamped") << "26C0004" << 0 << "";
        QTest::newRow("a reserved line's number lowered")
            << 4 << QByteArray("26C0003") << QByteArray("26C0001") << "26C0004" << 0 << "";
        QTest::newRow("a reserved line blanked")
            << 4 << QByteArray() << QByteArray() << "26C0004" << 0 << "";
        // The edited line names 26c0004, which counts as 26C0004. It is higher than anything the
        // ledger really issued, and the next number still goes past it, to 26C0005: skipping a
        // number is harmless, repeating one is not.
        QTest::newRow("a number in lower case")
            << 4 << QByteArray("26C0003") << QByteArray("26c0004") << "26C0005" << 0 << "";
        QTest::newRow("a line rewritten with blanks by a JSON tool")
            << 7 << QByteArray("\",\"") << QByteArray("\", \"") << "26C0004" << 0 << "";
        QTest::newRow("a lower-case series line")
            << 1 << QByteArray("26C0001") << QByteArray("26c0001") << "26C0004" << 0 << "";
        QTest::newRow("the last line without its end")
            << 0 << QByteArray() << QByteArray() << "26C0004" << 0 << "";
        // Not a torn write: a write cut short is the start of a line, never a whole one and more.
        QTest::newRow("a note after the last line, without its end")
            << 0 << QByteArray("}") << QByteArray("} <- printer 2 sent back") << "" << 7
            << "cannot be read";
        QTest::newRow("a key's quote lost")
            << 4 << QByteArray("{\"number\"") << QByteArray("{number\"") << "" << 4
            << "cannot be read";
        QTest::newRow("an unknown state")
            << 4 << QByteArray("reserved") << QByteArray("reservd") << "" << 4 << "cannot be read";
        QTest::newRow("a number of another length")
            << 4 << QByteArray("26C0003") << QByteArray("26C00003") << "" << 4
            << "names 26C00003, not a number of the series 26C0001";
        QTest::newRow("the series line edited to another series")
            << 1 << QByteArray("26C0001") << QByteArray("27A0001") << "" << 2
            << "names 26C0001, not a number of the series 27A0001";
        QTest::newRow("the series line moved past issued numbers")
            << 1 << QByteArray("26C0001") << QByteArray("26C0002") << "" << 2
            << "names 26C0001, not a number of the series 26C0002";
    }

    // The next number follows the highest that any line names; a line that hides its number
    // stops the ledger until a person mends it.
    void aDamagedLineNeverReissuesANumber() {
        QFETCH(int, line);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, next);
        QFETCH(int, damagedLine);
        QFETCH(QString, problem);
        const QString path = initialised("26C0001");
        QVERIFY(!path.isEmpty());
        QCOMPARE(run("ledger_helper", {path, "3", "3"}).exitCode, 0);
        QList<QByteArray> lines = contents(path).split('\n');
        // Seven lines that each end in a line feed split into eight parts, the last one empty: the
        // series line, three reservations and three results.
        QCOMPARE(lines.size(), 8);
        // Removing the empty last part means that join() below writes no final line feed, which is
        // how the file looks when an editor drops it. A row with a from text also changes the last
        // line.
        if (line == 0) {
            lines.removeLast();
            if (!from.isEmpty())
                lines.last().replace(from, to);
        } else if (from.isEmpty())
            lines[line - 1] = to;
        else {
            // replace() does nothing when the text is not found. Without this check, a row whose
            // text no longer matches the format would go on with an undamaged ledger and prove
            // nothing.
            QVERIFY(lines[line - 1].contains(from));
            lines[line - 1].replace(from, to);
        }
        const QByteArray damaged = lines.join('\n');
        QVERIFY(write(path, damaged));

        if (!next.isEmpty()) {
            const LedgerReservation reservation =
                FileLedger(path, {}, "line3").reserve({"lan:10.0.0.21:9100"}, {});
            // Comparing the message with an empty string, instead of testing for an error, puts
            // the ledger's own words into the report when the row fails.
            QCOMPARE(reservation.error ? reservation.error->message : QString(), QString());
            QCOMPARE(reservation.numbers, QStringList{next});
            QCOMPARE(reservation.warnings, QStringList());
            // Every line stays; one that lacked its line end has it now.
            const QByteArray after = contents(path);
            // The old content must be a prefix of the new one. Had the new line been appended
            // straight after a last line without its end, the two would share one line and neither
            // could be read.
            const QByteArray kept = damaged.endsWith('\n') ? damaged : damaged + '\n';
            QVERIFY2(after.startsWith(kept), after.constData());
            QCOMPARE(QJsonDocument::fromJson(after.sliced(kept.size())).object()["number"], next);
            return;
        }

        // The loader refuses before it sends anything, and leaves the file as it is.
        PrinterModel model;
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        QProcess stamp;
        stamp.start(binary("vantello-cli"),
                    {"stamp", "--ledger", path, "--lan", QString("127.0.0.1:%1").arg(face.port())});
        QTRY_VERIFY_WITH_TIMEOUT(stamp.state() == QProcess::NotRunning, 30000);
        // The three values go into one arg() call, so a percent sign in the path or the problem is
        // not taken for a further placeholder. The same text serves for the loader's error and for
        // the first warning of show.
        const QString refusal = QString("%1: line %2 %3; no number is handed out until a person "
                                        "mends it")
                                    .arg(path, QString::number(damagedLine), problem);
        QCOMPARE(stamp.exitCode(), 2);
        QCOMPARE(QString::fromUtf8(stamp.readAllStandardError()),
                 "vantello-cli: error: " + refusal +
                     " (vantello-cli ledger show lists the damaged lines)\n");
        QCOMPARE(model.report().bytesReceived, qint64(0));
        QCOMPARE(contents(path), damaged);

        const Ran show = run("vantello-cli", {"ledger", "show", path});
        QCOMPARE(show.exitCode, 0);
        // Each damaged line has its warning; the first is the one the loader named.
        QVERIFY2(show.err.startsWith("vantello-cli: warning: " + refusal + "\n"),
                 qPrintable(show.err));
        QVERIFY2(show.out.contains("Next number:     none until the damaged lines are mended\n"),
                 qPrintable(show.out));
        // lines holds the text after the edit, so this checks that show prints the damaged line as
        // it now stands in the file, not a repaired form.
        QVERIFY2(show.out.contains(QString("Damaged lines:\n  line %1: %2: %3\n")
                                       .arg(QString::number(damagedLine), problem,
                                            QString::fromUtf8(lines[damagedLine - 1]))),
                 qPrintable(show.out));
    }

    // Each command that needs the ledger gets one row, with the signals spread over them. The
    // expected exit code and message are the same in all rows, whatever the signal.
    void aStopWhileAnotherHoldsTheLedgerEndsTheWait_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("signal");
        QTest::newRow("stamp, SIGTERM") << "stamp" << SIGTERM;
        QTest::newRow("load, SIGINT") << "load" << SIGINT;
        QTest::newRow("station, SIGHUP") << "station" << SIGHUP;
        QTest::newRow("show, SIGINT") << "show" << SIGINT;
    }

    void aStopWhileAnotherHoldsTheLedgerEndsTheWait() {
        QFETCH(QString, command);
        QFETCH(int, signal);
        const QString path = initialised("26C0001");
        QVERIFY(!path.isEmpty());
        const QString firmware = dir_.filePath("fw.hex");
        QVERIFY(write(firmware, sample().text));
        QProcess holder;
        holder.start(binary("ledger_helper"), {path, "hold"});
        // The helper prints "held" once it has the ledger. Without waiting for that, the second
        // program could get there first and would not have to wait at all.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("held\n"));
        const QByteArray before = contents(path);

        PrinterModel model;
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        const QString lan = QString("127.0.0.1:%1").arg(face.port());
        // All four argument lists are built for each row, and the command column picks one. The
        // show row takes no printer, so its check for zero bytes received holds by itself.
        const QMap<QString, QStringList> arguments{
            {"stamp", {"stamp", "--ledger", path, "--lan", lan}},
            {"load", {"load", firmware, "--ledger", path, "--lan", lan}},
            {"station", {"station", firmware, "--ledger", path, "--lan", lan}},
            {"show", {"ledger", "show", path}}};
        QProcess waiter;
        waiter.start(binary("vantello-cli"), arguments[command]);
        QVERIFY(waiter.waitForStarted());
        waiter.write("\n"); // the station's Enter
        const QByteArray waiting = QString("vantello-cli: %1: process %2 (ledger_helper) holds "
                                           "the ledger; waiting for it (Ctrl+C stops)\n")
                                       .arg(path, QString::number(holder.processId()))
                                       .toUtf8();
        QByteArray err;
        // The condition is evaluated again and again, and each read empties the pipe. Adding to
        // err keeps the earlier pieces, so a message that arrives in two parts is still found, and
        // the final comparison has the full text.
        QTRY_VERIFY2_WITH_TIMEOUT((err += waiter.readAllStandardError()).contains(waiting),
                                  err.constData(), 15000);

        // Sent only after the waiting message was seen, so the signal meets a program that is
        // waiting for the ledger and not one that is still starting.
        QCOMPARE(::kill(pid_t(waiter.processId()), signal), 0);
        QTRY_VERIFY_WITH_TIMEOUT(waiter.state() == QProcess::NotRunning, 10000);
        QCOMPARE(waiter.exitStatus(), QProcess::NormalExit);
        // 130 is the shell's code for an end by SIGINT, 128 + 2, and is expected for SIGTERM and
        // SIGHUP too. Together with NormalExit it shows that the program handled the signal and
        // ended by itself instead of being killed by it.
        QCOMPARE(waiter.exitCode(), 130);
        err += waiter.readAllStandardError();
        // The full text is compared, so the notice about the holder may appear only once, however
        // long the wait was.
        QCOMPARE(err, waiting + "vantello-cli: error: " + path.toUtf8() +
                          ": stopped while another process held the ledger\n");
        QCOMPARE(contents(path), before);
        QCOMPARE(model.report().bytesReceived, qint64(0));
        // The holder keeps the ledger until its standard input ends, so closing the channel lets
        // it finish on its own.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
    }

    // The kind column decides what stands at the path. The text column matters for the file and
    // unreadable kinds only; the other kinds leave it empty and write nothing.
    void notALedgerIsRefusedAndLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        const QString notOne = "not a Vantello ledger (its first line is not a series line)";
        QTest::newRow("firmware file")
            << "file" << QByteArray("S00E000052202020202020204D4F54CF\nS804050000F6\n") << notOne;
        QTest::newRow("other JSON lines")
            << "file" << QByteArray("{\"target\":\"lan:10.0.0.21:9100\",\"result\":\"ok\"}\n")
            << notOne;
        QTest::newRow("series line of a bad number")
            << "file" << QByteArray("{\"format\":\"vantello-ledger 1\",\"series\":\"26C000A\"}\n")
            << notOne;
        QTest::newRow("empty file") << "file" << QByteArray() << notOne;
        QTest::newRow("directory") << "directory" << QByteArray() << "a directory, not a ledger";
        // An ordinary open of a fifo for reading waits until a writer appears, and none does here.
        // The type has to be found out without such a wait, or the program would hang.
        QTest::newRow("fifo") << "fifo" << QByteArray() << "not a regular file, not a ledger";
        QTest::newRow("missing") << "missing" << QByteArray()
                                 << "no such ledger (vantello-cli ledger init makes one)";
        // The content is a real ledger, so the permission is the one thing that can cause the
        // refusal.
        QTest::newRow("unreadable")
            << "unreadable" << handWritten() << "cannot be opened: Permission denied";
    }

    void notALedgerIsRefusedAndLeftAlone() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const QString path = newPath();
        if (kind == "file" || kind == "unreadable")
            QVERIFY(write(path, text));
        if (kind == "unreadable")
            QVERIFY(::chmod(QFile::encodeName(path), 0) == 0);
        if (kind == "directory")
            QVERIFY(QDir().mkdir(path));
        if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path), 0644) == 0);
        const QFileInfo before(path);
        // The change of user takes effect only when the tests run as root. For another user, mode
        // 0 already shuts out the programs, which run under the same user as the file's owner.
        const bool asNobody = kind == "unreadable";

        const Ran show = run("vantello-cli", {"ledger", "show", path}, asNobody);
        QCOMPARE(show.exitCode, 2);
        QCOMPARE(show.err, "vantello-cli: error: " + path + ": " + error + "\n");
        QCOMPARE(show.out, QString());

        // The helper goes through the ledger code as a writer, while show only reads. Both must
        // give the same reason, though their exit codes differ: 1 here and 2 for the command line
        // program.
        const Ran take = run("ledger_helper", {path, "1", "1"}, asNobody);
        QCOMPARE(take.exitCode, 1);
        QCOMPARE(take.err, path + ": " + error + "\n");
        QCOMPARE(take.out, QString());

        const QFileInfo after(path);
        QCOMPARE(after.exists(), before.exists());
        QCOMPARE(after.lastModified(), before.lastModified());
        if (kind == "file" || kind == "unreadable") {
            // The unreadable file still has mode 0, so the test must give itself access back
            // before it can compare the contents.
            QVERIFY(::chmod(QFile::encodeName(path), 0600) == 0);
            QCOMPARE(contents(path), text);
        }
    }
};

// The guiless main sets up a QCoreApplication: there is an event loop for the processes and the
// simulated printers, and no display is needed.
QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
