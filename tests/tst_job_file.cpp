// The station's job file as a person sees it on disk: the text written, the job read back, and
// the files it refuses, which it must leave byte for byte as they were. And the approved image:
// a firmware file changed after the job was made is refused with both CRC-32s.
#include "FileBytes.h"
#include "core/ApprovedImage.h"
#include "core/Crc32.h"
#include "sim/SampleFirmware.h"
#include "station/JobFile.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {
StationJob lanJob() {
    StationJob job;
    job.firmware = "/srv/firmware/RP-80 2.15.hex";
    job.firmwareCrc32 = "0A1B2C3D";
    job.ledger = "/srv/ledger/line3.jsonl";
    job.links = {{StationLinkKind::Lan, "10.0.0.21:9100", {}, false},
                 {StationLinkKind::Lan, "10.0.0.22", {}, false}};
    return job;
}

StationJob everyLinkJob() {
    StationJob job;
    job.firmware = "/srv/firmware/rp80.hex";
    job.firmwareCrc32 = "FFEE0001";
    job.ledger = "postgresql://station@db.plant.example/vantello?connect_timeout=5";
    job.series = "26C0001";
    job.log = "/var/log/vantello/line3.jsonl";
    job.locked = true;
    job.links = {{StationLinkKind::Lan, "10.0.0.21:9101", {}, false},
                 {StationLinkKind::Serial, "/dev/ttyUSB0", "115200,N,8,1", true},
                 {StationLinkKind::Serial, "COM2", "19200,E,7,1", false},
                 {StationLinkKind::Lpt, "/dev/lp0", {}, false},
                 {StationLinkKind::Parport, "LPT1", {}, false},
                 {StationLinkKind::Usb, "RP80-0042", {}, true},
                 {StationLinkKind::Usb, "1-1.2", {}, false}};
    return job;
}
} // namespace

Q_DECLARE_METATYPE(StationJob)

class TestJobFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void roundTrip_data() {
        QTest::addColumn<StationJob>("job");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("unlocked, LAN printers, a ledger file")
            << lanJob()
            << QByteArray("vantello-station job 1\n"
                          "firmware = /srv/firmware/RP-80 2.15.hex\n"
                          "firmware-crc32 = 0A1B2C3D\n"
                          "ledger = /srv/ledger/line3.jsonl\n"
                          "locked = no\n"
                          "link = lan 10.0.0.21:9100\n"
                          "link = lan 10.0.0.22\n");
        QTest::newRow("locked, every kind of link, a database")
            << everyLinkJob()
            << QByteArray("vantello-station job 1\n"
                          "firmware = /srv/firmware/rp80.hex\n"
                          "firmware-crc32 = FFEE0001\n"
                          "ledger = postgresql://station@db.plant.example/"
                          "vantello?connect_timeout=5\n"
                          "series = 26C0001\n"
                          "log = /var/log/vantello/line3.jsonl\n"
                          "locked = yes\n"
                          "link = lan 10.0.0.21:9101\n"
                          "link = serial /dev/ttyUSB0 115200,N,8,1 when-plugged\n"
                          "link = serial COM2 19200,E,7,1\n"
                          "link = lpt /dev/lp0\n"
                          "link = parport LPT1\n"
                          "link = usb RP80-0042 when-plugged\n"
                          "link = usb 1-1.2\n");
    }
    void roundTrip() {
        QFETCH(StationJob, job);
        QFETCH(QByteArray, text);
        const QString file = path("round-trip.vjob");
        QCOMPARE(writeJobFile(file, job), QString());
        QCOMPARE(contents(file), text);
        const JobRead read = readJobFile(file);
        QCOMPARE(read.error, QString());
        QVERIFY(read.job == job);
        QCOMPARE(read.job->locked, job.locked);
        // Saving again over its own file is allowed.
        job.locked = !job.locked;
        QCOMPARE(writeJobFile(file, job), QString());
        QCOMPARE(readJobFile(file).job->locked, job.locked);
    }

    // A person's own edit: comments, blank lines, CR LF, keys in another order, loose spaces.
    void readsAFileAPersonWrote() {
        const JobRead read = parseJobFile("vantello-station job 1\r\n"
                                          "# line 3, the RP-80 batch\r\n"
                                          "\r\n"
                                          "link=usb   RP80-0042   when-plugged\r\n"
                                          "  ledger =  /srv/ledger/line3.jsonl  \r\n"
                                          "firmware-crc32 = FFEE0001\r\n"
                                          "firmware = /srv/firmware/rp80.hex\r\n");
        QCOMPARE(read.error, QString());
        StationJob expected;
        expected.firmware = "/srv/firmware/rp80.hex";
        expected.firmwareCrc32 = "FFEE0001";
        expected.ledger = "/srv/ledger/line3.jsonl";
        expected.links = {{StationLinkKind::Usb, "RP80-0042", {}, true}};
        QVERIFY(read.job == expected);
    }

    void refusedAndLeftAsItIs_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        const QByteArray good = jobFileText(lanJob());
        QTest::newRow("another version")
            << QByteArray(good).replace("job 1", "job 2")
            << "it is a job file of another version of vantello-station (\"vantello-station job "
               "2\"); this version reads \"vantello-station job 1\"";
        QTest::newRow("unknown key") << good + "colour = red\n"
                                     << "line 8: unknown key \"colour\"";
        QTest::newRow("not a job file")
            << QByteArray("S00600004844521B\r\n")
            << "it is not a vantello-station job file: its first line is not \"vantello-station "
               "job 1\"";
        QTest::newRow("a key twice") << good + "ledger = /tmp/other.jsonl\n"
                                     << "line 8: \"ledger\" is given twice";
        QTest::newRow("unknown link kind")
            << good + "link = bluetooth 00:11:22\n"
            << "line 8: \"bluetooth 00:11:22\" is not a link: it starts with lan, serial, lpt, "
               "parport or usb, then the device";
        QTest::newRow("unknown link setting")
            << good + "link = usb RP80-0042 when-idle\n"
            << "line 8: \"when-idle\" is not a setting of the link usb RP80-0042 when-idle";
        QTest::newRow("locked neither yes nor no")
            << QByteArray(good).replace("locked = no", "locked = maybe")
            << "line 5: locked is yes or no, not \"maybe\"";
        QTest::newRow("no key") << good + "10.0.0.23\n"
                                << "line 8: \"10.0.0.23\" is not a \"key = value\" line";
        QTest::newRow("lower-case CRC-32")
            << QByteArray(good).replace("0A1B2C3D", "0a1b2c3d")
            << "The approved CRC-32 \"0a1b2c3d\" is not 8 upper-case hex digits.";
        QTest::newRow("a password in the ledger URI")
            << QByteArray(good).replace("/srv/ledger/line3.jsonl",
                                        "postgresql://station:s3cret@db/vantello")
            << "The ledger URI postgresql://station@db/vantello carries a password, and a "
               "job file never keeps one: remove it from the URI. The station asks for it when "
               "the server wants one, or libpq reads it from ~/.pgpass or PGPASSWORD.";
    }
    void refusedAndLeftAsItIs() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const QString file = path("refused.vjob");
        QVERIFY(write(file, text));
        const JobRead read = readJobFile(file);
        QVERIFY(!read.job);
        QCOMPARE(read.error, file + ": " + error);
        // Saving a good job over it is refused too: the file stays as it was.
        QCOMPARE(writeJobFile(file, lanJob()),
                 "Not saved; the file there is left as it is: " + file + ": " + error);
        QCOMPARE(contents(file), text);
    }

    void jobThatCannotBeSaved_data() {
        QTest::addColumn<StationJob>("job");
        QTest::addColumn<QString>("error");
        // Each row: the LAN job with one edit.
        const auto row = [](const char* name, const std::function<void(StationJob&)>& edit,
                            const QString& error) {
            StationJob job = lanJob();
            edit(job);
            QTest::newRow(name) << job << error;
        };
        row(
            "password parameter",
            [](StationJob& job) {
                job.ledger = "postgresql://station@db/vantello?password=s3cret&sslmode=require";
            },
            "The ledger URI postgresql://station@db/vantello carries "
            "a password, and a job file never keeps one: remove it from the URI. The station asks "
            "for it when the server wants one, or libpq reads it from ~/.pgpass or PGPASSWORD.");
        row(
            "URI libpq cannot read",
            [](StationJob& job) { job.ledger = "postgresql://db/vantello?no_such_option=1"; },
            "The ledger URI postgresql://db/vantello?no_such_option=1 cannot be read: invalid URI "
            "query parameter: \"no_such_option\"");
        row(
            "two stop bits",
            [](StationJob& job) {
                job.links << StationLink{StationLinkKind::Serial, "/dev/ttyS0", "115200,N,8,2"};
            },
            "The serial link /dev/ttyS0 has line settings \"115200,N,8,2\"; they are written as "
            "115200,N,8,1: a baud rate, parity N, O or E, 7 or 8 data bits, 1 stop bit.");
        row(
            "LAN printer started by plugging in",
            [](StationJob& job) { job.links[0].whenPlugged = true; },
            "The lan link 10.0.0.21:9100 cannot start when plugged in: only USB and serial "
            "printers can.");
        row(
            "a link twice", [](StationJob& job) { job.links << job.links[1]; },
            "The link lan 10.0.0.22 is given twice.");
        row(
            "a line break in a value",
            [](StationJob& job) { job.log = "/var/log/line3.jsonl\nlocked = no"; },
            "\"/var/log/line3.jsonl\nlocked = no\" cannot be written in a job file: it holds a "
            "line break or starts or ends with a space.");
        row(
            "no ledger", [](StationJob& job) { job.ledger.clear(); }, "The job names no ledger.");
    }
    void jobThatCannotBeSaved() {
        QFETCH(StationJob, job);
        QFETCH(QString, error);
        const QString file = path("never-written.vjob");
        QCOMPARE(writeJobFile(file, job), error);
        QVERIFY(!QFile::exists(file));
    }

    // The CRC-32 is taken from the file when the job is made and checked at every start.
    void firmwareChangedAfterTheJobIsRefused() {
        const QString file = path("rp80.hex");
        const SampleFirmware approved = makeSampleFirmware(16384);
        QVERIFY(write(file, approved.text));
        const ApprovedFirmware made = approveFirmware(file);
        QCOMPARE(made.error, QString());
        QCOMPARE(made.crc32, crc32Text(approved.crc32));
        QVERIFY(!approvedImageRefusal(readFirmwareSnapshot(file), made.crc32));

        const SampleFirmware other = makeSampleFirmware(16416);
        QVERIFY(write(file, other.text));
        QCOMPARE(approvedImageRefusal(readFirmwareSnapshot(file), made.crc32).value_or(""),
                 QString("The firmware file %1 is not the approved image: its image CRC-32 is "
                         "%2, the approved CRC-32 is %3. Nothing was sent.")
                     .arg(file, crc32Text(other.crc32), crc32Text(approved.crc32)));

        QVERIFY(QFile::remove(file));
        QCOMPARE(approvedImageRefusal(readFirmwareSnapshot(file), made.crc32).value_or(""),
                 QString("The firmware file %1 cannot be read (no such file); nothing was sent.")
                     .arg(file));
        QCOMPARE(approveFirmware(file).error,
                 file + " cannot be the approved firmware: no such file");
    }
};

QTEST_GUILESS_MAIN(TestJobFile)
#include "tst_job_file.moc"
