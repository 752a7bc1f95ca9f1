// The firmware check on real files as START reads them: each kind of broken record named with
// its line, harmless oddities as warnings, the image and CRC-32 the simulated printer
// assembles from a sound file, the line-end styles, the problem cap, files that cannot be
// checked or are too large to be read, and both renderings.
#include "E2ESample.h"
#include "PrinterWire.h"
#include "core/FirmwareLineReader.h"
#include "core/FirmwareSnapshot.h"
#include "core/LoadSequence.h"
#include "core/SRecord.h"
#include "sim/PrinterModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The sample's lines without their ends.
QList<QByteArray> sampleLines() {
    // The text ends in CR LF, so splitting at LF leaves an empty piece after the last line.
    // removeLast drops it, and chop(1) then takes the CR off each remaining line. Index 0 is the
    // S0 header, 1 to 512 are the S2 data records and 513 is the S8 terminator.
    QList<QByteArray> lines = sample().text.split('\n');
    lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(1);
    return lines;
}

// The end goes after every line, the last one included, so joined(sampleLines()) gives the
// sample's bytes back. Rows that need an unfinished last line cut it off afterwards with
// chopped(2).
QByteArray joined(const QList<QByteArray>& lines, const QByteArray& end = "\r\n") {
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + end;
    return out;
}

// The sample with line `number` (from 1) replaced, inserted before, or removed.
QByteArray withLine(int number, const QByteArray& text) {
    // The number must name an existing line, 1 to 514. The text comes without a line end, which
    // joined adds.
    QList<QByteArray> lines = sampleLines();
    lines[number - 1] = text;
    return joined(lines);
}
QByteArray withInserted(int number, const QByteArray& text) {
    QList<QByteArray> lines = sampleLines();
    lines.insert(number - 1, text);
    return joined(lines);
}

// The check of the file as START reads it.
FirmwareCheckReport checkFile(const QString& path) {
    // Only the check is kept here. The snapshot's bytes and its readable flag matter to the test
    // of the huge file, which calls readFirmwareSnapshot itself.
    return readFirmwareSnapshot(path).check;
}

// Hex digits of one more data record of 32 bytes.
QByteArray dataRecord(uint32_t address) {
    // The record comes without a line end, so the caller adds one.
    return makeSRecord('2', address, QByteArray(32, '\x55'));
}
} // namespace

// Qt Test runs the slots in the order of declaration, and a slot with a _data partner once for
// each row of its table. All of them share one temporary folder, so a file left by one row or test
// is still there for the next.
class TestFirmwareCheck : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Every call overwrites the same firmware.hex, so a returned path stands for the latest bytes
    // only. The QFile closes on return, which flushes the bytes before the caller checks them. A
    // failure ends the program through qFatal, since QVERIFY's plain return does not fit a
    // function that returns a value.
    QString write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("firmware.hex"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            qFatal("cannot write the fixture");
        return path;
    }

private slots:
    // Each row does one kind of damage and expects exactly one problem, so the rest of the file
    // has to stay valid. Hand-written records therefore carry a correct checksum: in S2030000FC
    // the bytes sum to 03, whose complement is FC. Apart from the last row, the file must also
    // stay within the accepted size.
    void aBrokenRecordIsNamedWithItsLine_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<QString>("problem");
        const QList<QByteArray> lines = sampleLines();

        const QByteArray third = lines[2];
        // The replacement has to differ from the real checksum: it is 00, or 01 when the real one
        // is already 00. Only these two digits change, so the expected value in the message is the
        // sample's own checksum.
        const QByteArray wrongSum = third.right(2) == "00" ? "01" : "00";
        QTest::newRow("bad checksum")
            << withLine(3, third.chopped(2) + wrongSum) << qint64(3)
            << QStringLiteral("checksum %1, expected %2")
                   .arg(QString::fromLatin1(wrongSum), QString::fromLatin1(third.right(2)));
        // Index 9 is column 10, since the messages count columns from 1. The digit spoils the
        // checksum's input too, yet only the digit is to be reported.
        QByteArray fifth = lines[4];
        fifth[9] = 'G';
        QTest::newRow("non-hex digit")
            << withLine(5, fifth) << qint64(5) << QStringLiteral("not a hex digit at column 10");
        // A sample data record holds 3 address bytes, 32 data bytes and a checksum, 36 in all or
        // hex 24. The row claims hex 25. The message gives the claimed length in hex as it stands
        // in the file, but the bytes that follow in decimal.
        QTest::newRow("wrong count")
            << withLine(7, "S225" + lines[6].mid(4)) << qint64(7)
            << QStringLiteral("record length 25 does not match the 36 bytes that follow");
        QTest::newRow("no terminator")
            << joined(lines.first(513)) << qint64(513)
            << QStringLiteral("no terminator record (S7, S8 or S9) at the end of the file");
        // Address 0x4000 is the first one past the sample's 16,384-byte image, so the extra record
        // overlaps nothing. Its place after the terminator is all that is wrong with it.
        QTest::newRow("data after the terminator")
            << joined(lines) + dataRecord(0x4000) + "\r\n"
            << qint64(515) << QStringLiteral("S2 record after the S8 terminator on line 514");
        QTest::newRow("not a record")
            << withInserted(2, "hello") << qint64(2) << QStringLiteral("does not begin with S");
        // An empty line among the records is a problem; the same line after the terminator is only
        // a warning, as harmlessOdditiesAreWarnings shows.
        QTest::newRow("empty line")
            << withInserted(100, "") << qint64(100) << QStringLiteral("empty line");
        QByteArray fourth = lines[3];
        fourth[8] = '\0';
        QTest::newRow("binary") << withLine(4, fourth) << qint64(4)
                                << QStringLiteral("not a text file: byte 00h at column 9");
        // The checksum fits, 04 giving FB, so only the length is wrong: S9 carries 2 address bytes
        // and a checksum, hence 03. Length 04 belongs to S8 with its 3 address bytes.
        QTest::newRow("terminator with a wider address than its type")
            << withLine(514, "S904000000FB") << qint64(514)
            << QStringLiteral("an S9 record holds 2 address bytes and no data: its length must "
                              "be 03");
        // Length 03 leaves 2 bytes for the address after the checksum, but an S2 address takes 3.
        QTest::newRow("data record too short for its address")
            << withLine(6, "S2030000FC") << qint64(6)
            << QStringLiteral("record length 03 too short for an S2 record");
        QTest::newRow("reserved type S4") << withLine(2, "S4030000FC") << qint64(2)
                                          << QStringLiteral("unsupported record type S4");
        QTest::newRow("record count that does not match")
            << withInserted(514, "S5030005F7") << qint64(514)
            << QStringLiteral("S5 counts 5 data records, but 512 come before it");
        // mid(1) drops the S0 header so that the mark lands on a data record. Before the header
        // the same three bytes are only a warning, because no image data is at stake there.
        QTest::newRow("byte-order mark before a data record")
            << "\xEF\xBB\xBF" + joined(lines.mid(1)) << qint64(1)
            << QStringLiteral("a UTF-8 byte-order mark before the S2 record: the printer takes it "
                              "as part of the record");
        // chopped(2) removes the last CR LF, so the Ctrl-Z joins the terminator's own line: 12
        // characters, then the mark at column 13. On a line of its own after the terminator it is
        // only a warning.
        QTest::newRow("Ctrl-Z after the terminator's checksum")
            << joined(lines).chopped(2) + "\x1A" << qint64(514)
            << QStringLiteral("not a text file: byte 1Ah at column %1").arg(lines[513].size() + 1);
        // The 520 header records serve as bulk. At 74 characters plus CR LF each they make 39,520
        // bytes, over the minimum of 39,000, so the size check stays silent. The missing data is
        // reported on the last line, 521.
        QTest::newRow("no data record")
            << joined(QList<QByteArray>(520, makeSRecord('0', 0, QByteArray(32, 'h'))) +
                      QList<QByteArray>{"S9030000FC"})
            << qint64(521) << QStringLiteral("no data record (S1, S2 or S3) in the file");
        QTest::newRow("size outside the window's range")
            << QByteArray("S00600004844521B\r\nS1130000285F245F2212226A000424290008237C2A\r\n"
                          "S5030001FB\r\nS9030000FC\r\n")
            << qint64(0)
            << QStringLiteral("86 bytes: outside the accepted range of 39,000 to 1,289,099 bytes");
    }
    void aBrokenRecordIsNamedWithItsLine() {
        QFETCH(QByteArray, file);
        QFETCH(qint64, line);
        QFETCH(QString, problem);
        const FirmwareCheckReport report = checkFile(write(file));
        QCOMPARE(report.problems.size(), 1);
        QCOMPARE(report.problems[0].line, line);
        QCOMPARE(report.problems[0].text, problem);
        QVERIFY(!report.sound());
        const QString shown = line > 0 ? QStringLiteral("\n  line %1: %2\n").arg(line).arg(problem)
                                       : QStringLiteral("\n  %1\n").arg(problem);
        QVERIFY2(report.text().contains(shown), qPrintable(report.text()));
        QVERIFY(report.text().endsWith(QStringLiteral("\nThe file is not sound.\n")));
        const QJsonArray listed = report.json()[QStringLiteral("problems")].toArray();
        QCOMPARE(listed, (QJsonArray{QJsonObject{{"line", line}, {"text", problem}}}));
        QCOMPARE(report.json()[QStringLiteral("sound")].toBool(), false);
    }

    // Oddities that leave every record whole: the check warns and calls the file sound, and the
    // printer assembles the whole image from the lines as the load sends them (the mark and
    // the end-of-file mark are sent as they stand in the file).
    void harmlessOdditiesAreWarnings_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<qint64>("refused"); // lines the printer refuses
        const QByteArray text = sample().text;
        const QString blank = QStringLiteral("blank line after the S8 terminator on line 514");
        const QString ctrlZ =
            QStringLiteral("end-of-file mark (Ctrl-Z) after the S8 terminator on line 514");
        const QString mark = QStringLiteral("a UTF-8 byte-order mark before the S0 header "
                                            "record: it is sent with the header, which holds no "
                                            "image data");
        // The sample already ends in CR LF, so each further CR LF is a blank line of its own: 515
        // and 516.
        QTest::newRow("blank lines after the terminator")
            << text + "\r\n\r\n"
            << QStringList{"line 515: " + blank, "line 516: " + blank} << qint64(0);
        QTest::newRow("blank LF lines after the terminator")
            << joined(sampleLines(), "\n") + "\n"
            << QStringList{"line 515: " + blank} << qint64(0);
        // The mark makes the header unreadable as a record, so the printer refuses that one line.
        // The image still comes out whole, as the header adds nothing to it.
        QTest::newRow("byte-order mark before the header")
            << "\xEF\xBB\xBF" + text << QStringList{"line 1: " + mark} << qint64(1);
        QTest::newRow("Ctrl-Z after the last line")
            << text + "\x1A" << QStringList{"line 515: " + ctrlZ} << qint64(0);
        // After the sample's 514 lines come a blank line, 515, and the Ctrl-Z with its own line
        // end, 516. Warnings are expected in file order.
        QTest::newRow("all three")
            << "\xEF\xBB\xBF" + text + "\r\n\x1A\r\n"
            << QStringList{"line 1: " + mark, "line 515: " + blank, "line 516: " + ctrlZ}
            << qint64(1);
    }
    void harmlessOdditiesAreWarnings() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, warnings);
        QFETCH(qint64, refused);
        const FirmwareCheckReport report = checkFile(write(file));
        QVERIFY2(report.sound(), qPrintable(report.text()));
        QCOMPARE(report.imageCrc32, sample().crc32);
        QStringList placed;
        for (const FirmwareProblem& w : report.warnings)
            placed << w.placed();
        QCOMPARE(placed, warnings);
        // The "Warnings:" line appears only when there are some; aSoundFileInBothRenderings
        // expects a text without it.
        QVERIFY2(report.text().endsWith(QStringLiteral("Problems: 0\nWarnings: %1\n  %2\n"
                                                       "The file is sound.\n")
                                            .arg(warnings.size())
                                            .arg(warnings.join("\n  "))),
                 qPrintable(report.text()));
        QCOMPARE(report.json()[QStringLiteral("warnings")].toArray().size(), warnings.size());
        QCOMPARE(report.json()[QStringLiteral("sound")].toBool(), true);

        // The lines go through the reader and firmwareLinePayload instead of being fed as raw
        // bytes, so the printer gets what the load makes of them. This would show a mark or blank
        // line that the check lets pass but that spoils the image.
        QByteArray wire;
        FirmwareLineReader reader(file);
        while (!reader.atEnd())
            wire += firmwareLinePayload(reader.readLine(), true);
        PrinterModel printer(Access);
        printer.feed(EnterFlash + wire);
        const QJsonObject image = printer.report().toJson()[QStringLiteral("image")].toObject();
        QCOMPARE(image[QStringLiteral("crc32")].toString(), report.imageCrc32Text());
        QCOMPARE(printer.report().recordsRefused, refused);
    }

    // Overlapping, touching and separate records: the check's image is the one the simulated
    // printer assembles from the same lines, segment for segment.
    void theImageIsTheOneThePrinterAssembles() {
        // All three go in at index 513, before the terminator, and each pushes the earlier ones
        // down, so the file has 0x4000, then 0x10, then 0x20000. "XYZ" overwrites 3 bytes inside
        // the sample's image, "ab" touches its end at 0x3FFF, and "gap" stands apart.
        QList<QByteArray> lines = sampleLines();
        lines.insert(513, makeSRecord('2', 0x20000, "gap"));
        lines.insert(513, makeSRecord('2', 0x10, "XYZ"));
        lines.insert(513, makeSRecord('1', 0x4000, "ab"));
        const QByteArray text = joined(lines);
        const FirmwareCheckReport report = checkFile(write(text));
        QVERIFY2(report.sound(), qPrintable(report.text()));

        PrinterModel printer(Access);
        printer.feed(EnterFlash + text);
        const QJsonObject image = printer.report().toJson()[QStringLiteral("image")].toObject();
        // The CRC-32 also covers the overlap: it agrees only if the check and the printer keep the
        // same bytes at 0x10 to 0x12.
        QCOMPARE(report.imageCrc32Text(), image[QStringLiteral("crc32")].toString());
        QCOMPARE(report.imageSize, image[QStringLiteral("size")].toInteger());
        const QList<FlashSegment> segments = printer.report().image;
        // Touching data merges: 0 to 0x3FFF and the 2 bytes at 0x4000 become one range ending at
        // 0x4001, and the overlap adds nothing. The two ranges hold 16,386 and 3 bytes.
        QCOMPARE(report.ranges.size(), 2);
        QCOMPARE(report.ranges[0].first, uint64_t(0));
        QCOMPARE(report.ranges[0].last, uint64_t(0x4001));
        QCOMPARE(report.ranges[1].first, uint64_t(0x20000));
        QCOMPARE(report.ranges[1].last, uint64_t(0x20002));
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[1].address, uint64_t(0x20000));
        // The 512 data records of the sample and the two added S2 records make 514; the one at
        // 0x4000 counts as S1.
        QCOMPARE(report.recordsByType,
                 (QMap<QString, qint64>{{"S0", 1}, {"S1", 1}, {"S2", 514}, {"S8", 1}}));
    }

    void aSoundFileInBothRenderings() {
        const QString path = write(sample().text);
        const FirmwareCheckReport report = checkFile(path);
        // Padding to 8 digits keeps leading zeros, and toUpper is needed because arg() writes hex
        // in lower case.
        const QString crc = QStringLiteral("%1").arg(sample().crc32, 8, 16, QChar('0')).toUpper();
        QVERIFY(report.sound());
        QCOMPARE(report.imageCrc32Text(), crc);
        // The two-argument arg() fills both places in one pass, so a percent sign in the path
        // cannot be taken for a place marker.
        QCOMPARE(report.text(),
                 QStringLiteral("File: %1\n"
                                "Size: 39,992 bytes, within the accepted range of 39,000 to "
                                "1,289,099 bytes\n"
                                "Lines: 514, line ends CR LF\n"
                                "Records: S0 1, S2 512, S8 1\n"
                                "Image: 16,384 bytes, CRC-32 %2\n"
                                "  000000-003FFF (16,384 bytes)\n"
                                "Problems: 0\n"
                                "The file is sound.\n")
                     .arg(path, crc));
        // The whole object is compared, so a key added to, renamed in or dropped from the JSON
        // fails here. Unlike the text, the JSON keeps its warning and not-listed keys when there
        // is nothing to list.
        QCOMPARE(report.json(),
                 (QJsonObject{
                     {"file", path},
                     {"opened", true},
                     {"size", 39992},
                     {"size_accepted", true},
                     {"line_ends", "CR LF"},
                     {"lines", 514},
                     {"records", QJsonObject{{"S0", 1}, {"S2", 512}, {"S8", 1}}},
                     {"ranges", QJsonArray{QJsonObject{
                                    {"first", "000000"}, {"last", "003FFF"}, {"size", 16384}}}},
                     {"image_size", 16384},
                     {"image_crc32", crc},
                     {"problems", QJsonArray()},
                     {"problems_not_listed", 0},
                     {"warnings", QJsonArray()},
                     {"warnings_not_listed", 0},
                     {"sound", true},
                 }));
    }

    // Every style of line end gives the same records and image as the CR LF file.
    void lineEndStyles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("style");
        const QList<QByteArray> lines = sampleLines();
        // The ends rotate through CR LF, LF and CR. Each line begins with S, so a lone CR is never
        // followed by an LF that would turn it into a CR LF.
        QByteArray mixed;
        const QList<QByteArray> ends{"\r\n", "\n", "\r"};
        for (qsizetype i = 0; i < lines.size(); ++i)
            mixed += lines[i] + ends[i % 3];
        QTest::newRow("CR LF") << joined(lines) << "CR LF";
        // A one-byte end saves 514 bytes, which leaves 39,478 and so still a file of accepted
        // size.
        QTest::newRow("LF") << joined(lines, "\n") << "LF";
        QTest::newRow("CR") << joined(lines, "\r") << "CR";
        QTest::newRow("mixed") << mixed << "mixed";
        // A last line without an end still counts as a line, so 514 is expected here too, and the
        // missing end does not make the style "mixed".
        QTest::newRow("last line without an end") << joined(lines).chopped(2) << "CR LF";
    }
    void lineEndStyles() {
        QFETCH(QByteArray, file);
        QFETCH(QString, style);
        const FirmwareCheckReport report = checkFile(write(file));
        QCOMPARE(report.lineEnds, style);
        QVERIFY2(report.sound(), qPrintable(report.text()));
        QCOMPARE(report.lines, qint64(514));
        QCOMPARE(report.imageCrc32, sample().crc32);
    }

    void aFileWithoutLineEnds() {
        // Ten bytes are also far below the accepted size, so this test looks only at the style,
        // the line count and the record count, not at soundness.
        const FirmwareCheckReport report = checkFile(write("S9030000FC"));
        QCOMPARE(report.lineEnds, QStringLiteral("none"));
        QCOMPARE(report.lines, qint64(1));
        QCOMPARE(report.recordsByType, (QMap<QString, qint64>{{"S9", 1}}));
    }

    void onlyTheFirstTwentyProblemsAreListed() {
        QList<QByteArray> lines = sampleLines();
        for (int i = 1; i <= 25; ++i)
            lines[i] = "S2" + lines[i].mid(2).replace(0, 1, "X");
        const FirmwareCheckReport report = checkFile(write(joined(lines)));
        QCOMPARE(report.problems.size(), 20);
        QCOMPARE(report.problems.first().line, qint64(2));
        QCOMPARE(report.problems.last().line, qint64(21));
        QCOMPARE(report.problemsNotKept, qint64(5));
        QCOMPARE(report.problemCount(), qint64(25));
        QVERIFY(report.text().contains(
            QStringLiteral("Problems: 25\n  line 2: not a hex digit at column 3\n")));
        QVERIFY(report.text().contains(
            QStringLiteral("  line 21: not a hex digit at column 3\n  (5 more not listed)\n")));
        QCOMPARE(report.json()[QStringLiteral("problems")].toArray().size(), 20);
        QCOMPARE(report.json()[QStringLiteral("problems_not_listed")].toInt(), 5);
    }

    void aFileThatCannotBeChecked_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        QTest::newRow("missing") << "missing.hex"
                                 << "no such file";
        QTest::newRow("a directory") << "folder.hex"
                                     << "not a regular file";
        // Opening a FIFO for reading waits until someone writes to it, and here nobody does. The
        // check must therefore look at the file type before it opens anything, or this row would
        // hang.
        QTest::newRow("a FIFO, not opened") << "fifo.hex"
                                            << "not a regular file";
    }
    void aFileThatCannotBeChecked() {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        // Both fixtures are made for every row in the shared folder. mkpath accepts a folder that
        // exists, but mkfifo fails on an existing name, hence the test for the FIFO first.
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder.hex")));
        const QString fifo = dir_.filePath(QStringLiteral("fifo.hex"));
        QVERIFY(QFile::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const FirmwareCheckReport report = checkFile(dir_.filePath(name));
        QCOMPARE(report.problems.size(), 1);
        QCOMPARE(report.problems[0].line, qint64(0));
        QCOMPARE(report.problems[0].text, problem);
        QVERIFY(!report.sound());
        // With nothing read, the text leaves out the size, lines, records and image and goes
        // straight from the name to the problem.
        QCOMPARE(report.text(),
                 QStringLiteral("File: %1\nProblems: 1\n  %2\nThe file is not sound.\n")
                     .arg(dir_.filePath(name), problem));
        QCOMPARE(report.json()[QStringLiteral("opened")].toBool(), false);
    }

    // A file far over the limit is refused by its size alone: not a byte of it is read.
    void aFileFarOverTheLimitIsNotRead() {
        const QString path = dir_.filePath(QStringLiteral("huge.hex"));
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing data. If the bytes were read, they would form
        // one line of 100 MB.
        QVERIFY(huge.resize(100 * 1000 * 1000)); // sparse: no line end anywhere
        huge.close();
        const FirmwareSnapshot snapshot = readFirmwareSnapshot(path);
        QVERIFY(!snapshot.readable);
        QVERIFY(snapshot.bytes.isEmpty());
        const FirmwareCheckReport& report = snapshot.check;
        // The report counts the file as opened although none of it was read, which sets this case
        // apart from a missing file or a FIFO.
        QVERIFY(report.opened);
        QCOMPARE(report.fileSize, qint64(100000000));
        QCOMPARE(report.lines, qint64(0));
        // The size is the only problem: with no line read, a missing terminator or missing data
        // must not be reported as well.
        QCOMPARE(report.problems.size(), 1);
        QCOMPARE(report.problems[0].text,
                 QString("100,000,000 bytes: outside the accepted range of 39,000 to 1,289,099 "
                         "bytes"));
    }

    void anUnreadableFile() {
        // The permission bits do not stop root, so the file would be read and the expected problem
        // would not appear.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        const QString path = write(sample().text);
        // Only the owner's write permission remains. The mode stays on the shared firmware.hex,
        // and write() does not reset it; as this is the last slot, no later check meets it.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        const FirmwareCheckReport report = checkFile(path);
        QCOMPARE(report.problems.size(), 1);
        // Only the beginning is compared, because the reason after it is not fixed by this test.
        QVERIFY2(report.problems[0].text.startsWith(QStringLiteral("cannot be read: ")),
                 qPrintable(report.problems[0].text));
    }
};

QTEST_GUILESS_MAIN(TestFirmwareCheck)
#include "tst_firmware_check.moc"
