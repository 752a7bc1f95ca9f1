// The simulated printer fed bytes directly: command frames and their access string, flash
// mode, records taken and refused, the stamp, NV clears, readiness, replies and the report.
#include "PrinterWire.h"
#include "core/Crc32.h"
#include "core/LinkCore.h"
#include "core/SRecord.h"
#include "sim/PrinterModel.h"
#include "sim/SampleFirmware.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
QStringList reasons(const PrinterReport& report) {
    QStringList out;
    for (const RefusedRecord& r : report.refusals)
        out << QStringLiteral("%1.%2 %3").arg(r.session).arg(r.line).arg(r.reason);
    return out;
}
} // namespace

// feed handles its bytes before it returns, so these tests need no event loop and read report()
// straight afterwards. endOfStream stands for the closing of a link, and further feeds on the same
// model then act as the next link. Flash contents, counters and the session number carry over
// between links.
class TestSimModel : public QObject {
    Q_OBJECT
private slots:
    // Flash mode needs an accepted CR with LP as the next accepted frame. DB or an unknown command
    // in between cancels the entry, while a frame with a wrong access string is counted apart and
    // changes nothing, so the CR before it still holds.
    void commandFrames_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("wrongAccess");
        QTest::addColumn<bool>("flash");
        QTest::newRow("CR then LP") << EnterFlash << QStringList{"CR", "LP"} << 0 << true;
        QTest::newRow("LP alone") << frame("LP") << QStringList{"LP"} << 0 << false;
        QTest::newRow("CR, DB, LP") << frame("CR") + frame("DB") + frame("LP")
                                    << QStringList{"CR", "DB", "LP"} << 0 << false;
        QTest::newRow("LP with a wrong access string")
            << frame("CR") + frame("LP", "TEST-ACCESS-00018") << QStringList{"CR"} << 1 << false;
        QTest::newRow("CR with a wrong access string")
            << frame("CR", "test-access-00017") + frame("LP") << QStringList{"LP"} << 1 << false;
        QTest::newRow("a wrong frame between CR and LP is ignored")
            << frame("CR") + frame("XY", "ORBEKA-FLASH-0417") + frame("LP")
            << QStringList{"CR", "LP"} << 1 << true;
        QTest::newRow("unknown command leaves the entry")
            << frame("CR") + frame("ZZ") + frame("LP") << QStringList{"CR", "ZZ", "LP"} << 0
            << false;
        QTest::newRow("text before the frames")
            << "hello" + EnterFlash << QStringList{"CR", "LP"} << 0 << true;
        // Three ESC bytes in a row come before the Z here. The search has to start afresh at the
        // last one, or the real CR frame would be missed.
        QTest::newRow("ESC without Z before the frames")
            << "\x1b\x1b" + EnterFlash << QStringList{"CR", "LP"} << 0 << true;
    }
    void commandFrames() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, frames);
        QFETCH(int, wrongAccess);
        QFETCH(bool, flash);
        // Whole and one byte at a time: frames are found however the link cuts the bytes.
        for (int piece : {int(bytes.size()), 1}) {
            PrinterModel model(Access);
            for (qsizetype i = 0; i < bytes.size(); i += piece)
                model.feed(
                    QByteArrayView(bytes).sliced(i, qMin<qsizetype>(piece, bytes.size() - i)));
            const PrinterReport report = model.report();
            QCOMPARE(report.frames, frames);
            QCOMPARE(report.wrongAccessFrames, wrongAccess);
            QCOMPARE(model.inFlashMode(), flash);
            QCOMPARE(report.flashEntries, flash ? 1 : 0);
            // The count covers each byte fed, including leading text and frames that were ignored.
            QCOMPARE(report.bytesReceived, bytes.size());
        }
    }

    void theProgramsFramesCarryTheBuildsAccessString() {
        // Without an argument the model expects the access string built into the program, and
        // commandFrame puts the same one into its frames. The command is given to it as hex
        // digits: 4352 is CR and 4C50 is LP.
        PrinterModel model;
        model.feed(commandFrame("4352") + commandFrame("4C50"));
        QVERIFY(model.inFlashMode());
        QCOMPARE(model.report().wrongAccessFrames, 0);
    }

    void records_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("LF line ends") << QByteArray("S9030000FC\n") << 1 << QStringList{};
        QTest::newRow("CR LF line ends")
            << QByteArray("S5030003F9\r\nS9030000FC\r\n") << 2 << QStringList{};
        // The checksum is the complement of the low byte of the sum from the length onwards.
        // 0B+0F+FF+D0+30+33+58+30+30+30+31 is 365 in hex; its low byte 65 gives 9A, so 9B is
        // refused. The S0 line before it still counts as accepted.
        QTest::newRow("bad checksum") << QByteArray("S00E000052202020202020204D4F54CF\n"
                                                    "S20B0FFFD0303358303030319B\n")
                                      << 1 << QStringList{"1.2 checksum 9B, expected 9A"};
        // The length 0C promises 12 bytes, but 3 of address, 7 of data and 1 of checksum make 11.
        QTest::newRow("bad length") << QByteArray("S20C0FFFD0303358303030319A\n") << 0
                                    << QStringList{"1.1 record length 0C does not match the 11 "
                                                   "bytes that follow"};
        QTest::newRow("odd digits") << QByteArray("S20B0FFFD0303358303030319\r\n") << 0
                                    << QStringList{"1.1 odd number of hex digits"};
        // Columns count from 1 and include the S and the type digit, so the Z after 23 characters
        // is at column 24.
        QTest::newRow("not hex") << QByteArray("S20B0FFFD03033583030303Z9A\n") << 0
                                 << QStringList{"1.1 not a hex digit at column 24"};
        // One CR before the LF belongs to the line end. The second one stays in the line, right
        // after its 10 characters, and is refused at column 11.
        QTest::newRow("two CRs") << QByteArray("S9030000FC\r\r\n") << 0
                                 << QStringList{"1.1 not a hex digit at column 11"};
        QTest::newRow("empty line")
            << QByteArray("\nS9030000FC\n") << 1 << QStringList{"1.1 empty line"};
        // In flash mode a frame is looked for at the start of a line. An ESC further in is plain
        // line content, here a bad digit at column 3, even with the access string behind it.
        QTest::newRow("ESC inside a line belongs to the line")
            << QByteArray("S9\x1bZ") + Access + "\n"
            << 0 << QStringList{"1.1 not a hex digit at column 3"};
        // 252 data bytes, 2 of address and 1 of checksum make 255, the largest count that two hex
        // digits can hold. The line is then 4 + 510 = 514 characters long, so 600 in the next row
        // is too many.
        QTest::newRow("longest record") << makeSRecord('1', 0, QByteArray(252, 'x')) + "\r\n"
                                        << 1 << QStringList{};
        QTest::newRow("longer than any record") << QByteArray(600, 'S') + "\nS9030000FC\n"
                                                << 1 << QStringList{"1.1 longer than any S-record"};
    }
    void records() {
        QFETCH(QByteArray, lines);
        QFETCH(int, accepted);
        QFETCH(QStringList, refused);
        PrinterModel model(Access);
        model.feed(EnterFlash + lines);
        const PrinterReport report = model.report();
        QCOMPARE(report.recordsAccepted, accepted);
        QCOMPARE(report.recordsRefused, refused.size());
        QCOMPARE(reasons(report), refused);
        // Refused lines still belong to the flash session, so they are not counted as data outside
        // it as well.
        QCOMPARE(report.strayBytes, 0);
    }

    // The report lists the first 100 refusals and counts the rest: of 150 bad lines, 50 appear
    // only in the total and in the closing note of the text.
    void refusalsKeepTheLineAndCountPastTheList() {
        PrinterModel model(Access);
        model.feed(EnterFlash);
        for (int i = 0; i < 150; ++i)
            model.feed("S20B0FFFD0303358303030319B\n");
        const PrinterReport report = model.report();
        QCOMPARE(report.recordsRefused, 150);
        QCOMPARE(report.refusals.size(), 100);
        QCOMPARE(report.refusals[99].line, 100);
        // The kept text has lost its line end.
        QCOMPARE(report.refusals[0].text, QByteArray("S20B0FFFD0303358303030319B"));
        QVERIFY(report.toText().contains("  (50 more not listed)\n"));
    }

    void dataBeforeFlashModeIsReported() {
        PrinterModel model(Access);
        const QByteArray early = StampImage;
        model.feed(early);
        PrinterReport report = model.report();
        QCOMPARE(report.strayBytes, early.size());
        // The sample stops at 64 bytes: 33 for the first line, 27 for the second and 4 of the
        // third, which is why the text below ends in S804. Line feeds are shown there as <0A>.
        QCOMPARE(report.straySample, early.left(64));
        QCOMPARE(report.recordsAccepted, 0);
        QVERIFY(report.serialNumbers.isEmpty());
        QVERIFY(report.toText().contains(
            "Data outside flash mode: 73 bytes, beginning "
            "\"S00E000052202020202020204D4F54CF<0A>S20B0FFFD0303358303030319A<0A>S804\"\n"));

        // The printer is none the worse: the same lines count once flash mode is entered.
        model.feed(EnterFlash + StampImage);
        report = model.report();
        QCOMPARE(report.recordsAccepted, 3);
        QCOMPARE(report.serialNumber(), QString("03X0001"));
    }

    void anyBytesAreTaken() {
        PrinterModel model(Access);
        QByteArray all;
        // Follows each byte value with ESC and Z, so that what looks like the start of a frame
        // keeps turning up in odd places. Three rounds of 256 times 3 bytes make 2304.
        for (int round = 0; round < 3; ++round)
            for (int b = 0; b < 256; ++b)
                all.append(char(b)).append(char(0x1b)).append(char(0x5a));
        model.feed(all);
        model.feed(EnterFlash + all);
        model.endOfStream();
        // Counts 2304 twice plus 42, or 4650 bytes. Beyond the count, the test asks only that the
        // model gets through the input.
        QCOMPARE(model.report().bytesReceived, 2 * all.size() + EnterFlash.size());
    }

    void stampRecordsTheSerialNumber() {
        PrinterModel model(Access);
        model.feed(EnterFlash + StampImage);
        const PrinterReport report = model.report();
        QCOMPARE(report.serialNumber(), QString("03X0001"));
        QCOMPARE(report.recordsByType, (QMap<QString, qint64>{{"S0", 1}, {"S2", 1}, {"S8", 1}}));
        QCOMPARE(report.image.size(), 1);
        // The S2 record carries its address in three bytes, 0FFFD0, and then the seven characters
        // of the serial number. That one area of flash is the whole image.
        QCOMPARE(report.image[0].address, 0x0FFFD0u);
        QCOMPARE(report.image[0].bytes, QByteArray("03X0001"));
        // The end record ends flash mode: what follows is printed, not flashed.
        QVERIFY(!model.inFlashMode());
        model.feed("S20B0FFFD0303358303030329A\n");
        QCOMPARE(model.report().serialNumbers, QStringList{"03X0001"});
        // The record is valid, but flash mode is over, so its 26 characters and line feed are
        // stray bytes and the stamped number stays as it was.
        QCOMPARE(model.report().strayBytes, 27);
    }

    void aLoadAssemblesTheImage_data() {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<int>("piece");
        QTest::newRow("CR LF, lines in odd pieces") << QByteArray("\r\n") << 37;
        QTest::newRow("LF, all at once") << QByteArray("\n") << 0;
    }
    void aLoadAssemblesTheImage() {
        QFETCH(QByteArray, lineEnd);
        QFETCH(int, piece);
        const SampleFirmware firmware = makeSampleFirmware(5000, 0x10000);
        const QByteArray text = QByteArray(firmware.text).replace("\r\n", lineEnd);
        PrinterModel model(Access);
        model.feed(EnterFlash);
        // A piece of 0 means the whole text, and the fallback to text.size() also keeps the step
        // from being 0, which would loop forever. Pieces of 37 bytes ignore the line ends, so
        // records arrive split over several calls.
        for (qsizetype i = 0; i < text.size(); i += piece ? piece : text.size())
            model.feed(QByteArrayView(text).sliced(
                i, qMin<qsizetype>(piece ? piece : text.size(), text.size() - i)));
        const PrinterReport report = model.report();
        QCOMPARE(report.recordsRefused, 0);
        // Each line of the firmware is one record, so the line feeds give the number expected.
        QCOMPARE(report.recordsAccepted, text.count('\n'));
        QCOMPARE(report.imageSize(), 5000);
        QCOMPARE(report.imageCrc32(), firmware.crc32);
        QCOMPARE(report.image.size(), 1);
        QCOMPARE(report.image[0].address, 0x10000u);
        QVERIFY(!model.inFlashMode());

        // Loading it again over the same flash changes nothing; the stamp adds its own area.
        model.feed(EnterFlash + text + EnterFlash + StampImage);
        const PrinterReport again = model.report();
        QCOMPARE(again.flashEntries, 3);
        QCOMPARE(again.image.size(), 2);
        QCOMPARE(Crc32(again.image[0].bytes), firmware.crc32);
        // The 5000 bytes from 0x10000 end at 0x11387, well below the stamp at 0x0FFFD0, so the two
        // stay separate segments and the 7 stamp bytes add up to 5007.
        QCOMPARE(again.imageSize(), 5007);
    }

    void endOfStreamCutsOff() {
        PrinterModel model(Access);
        model.feed(EnterFlash + "S20B0FFFD03033");
        model.endOfStream();
        QCOMPARE(reasons(model.report()),
                 QStringList{"1.1 cut off: the link closed before the line end"});
        // Closing the link drops the half line but not flash mode; that ends with an end record or
        // a clear command.
        QVERIFY(model.inFlashMode());
        // A new link starts clean: its first frame is seen at once.
        model.feed(frame("CR") + frame("LP") + StampImage);
        QCOMPARE(model.report().serialNumber(), QString("03X0001"));
        QCOMPARE(model.report().flashEntries, 2);

        // A frame cut short is data, and the next link's frame is whole.
        model.feed(frame("CR").left(10));
        model.endOfStream();
        model.feed(frame("DB"));
        QCOMPARE(model.report().frames.last(), QString("DB"));
        QCOMPARE(model.report().strayBytes, 10);
    }

    void nvClearPrintouts_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("printout");
        QTest::addColumn<int>("bitImageClears");
        QTest::addColumn<int>("userClears");
        QTest::addColumn<QString>("printed");
        // The printout's 20 bytes begin with 1D 2F 00, which leave no trace in the printed text.
        // Bytes without a plain character, such as 80 to 88 in the next row, are shown as hex in
        // angle brackets.
        QTest::newRow("DB") << QByteArray("DB") << BitImagePrintout << 1 << 0
                            << "\n\nNVBI CLEAR\n\n\n\n\n";
        QTest::newRow("EU") << QByteArray("EU") << UserPrintout << 0 << 1
                            << "<80><81><82><83><84><85><86><87><88>\n\nNVUSER CLEAR\n\n\n\n\n";
    }
    void nvClearPrintouts() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, printout);
        QFETCH(int, bitImageClears);
        QFETCH(int, userClears);
        QFETCH(QString, printed);
        PrinterModel model(Access);
        // Sent in flash mode too: the command leaves it, and its printout is printed.
        model.feed(EnterFlash + frame(command.constData()) + printout + frame("CR"));
        const PrinterReport report = model.report();
        QCOMPARE(report.nvBitImageClears, bitImageClears);
        QCOMPARE(report.nvUserClears, userClears);
        QCOMPARE(report.printouts.size(), 1);
        QCOMPARE(report.printouts[0].command, QString(command));
        QCOMPARE(report.printouts[0].bytes, printout);
        QCOMPARE(printedText(report.printouts[0].bytes), printed);
        QCOMPARE(report.strayBytes, 0);
        // The CR frame right after the printout is recognised as a command, so a frame ends the
        // printout and does not become part of its text.
        QCOMPARE(report.frames.last(), QString("CR"));
    }

    // DB is followed by no text, so its clear is counted but no empty printout is listed. The
    // single entry comes from EU, and closing its link keeps "later" out of it.
    void aPrintoutEndsWithTheLink() {
        PrinterModel model(Access);
        model.feed(frame("DB"));
        model.endOfStream();
        model.feed(frame("EU") + "NVUSER");
        model.endOfStream();
        model.feed("later");
        const PrinterReport report = model.report();
        QCOMPARE(report.nvBitImageClears, 1);
        QCOMPARE(report.printouts.size(), 1);
        QCOMPARE(report.printouts[0].bytes, QByteArray("NVUSER"));
        QCOMPARE(report.strayBytes, 5);
    }

    // Ten megabytes with no line end: the printer keeps the beginning and counts the rest, in
    // its memory, its log and both reports.
    void endlessInputIsKeptBounded_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("list"); // the JSON list that holds the account
        QTest::addColumn<qint64>("notKept");
        QTest::addColumn<QString>("reportLines");
        // The model keeps 4096 bytes of a printout but 80 of a refused line. Of 10485760 bytes
        // that leaves 10481664 or 10485680 to be counted as not kept.
        const qint64 size = 10 * 1024 * 1024;
        const QString notKept = "(%1 more bytes not kept)";
        QTest::newRow("printout after DB")
            << frame("DB") + QByteArray(size, 'A') << "printouts" << size - 4096
            << QString("  after DB (%1 bytes):\n    | %2\n    %3\n")
                   .arg(size)
                   .arg(QString(4096, 'A'), notKept.arg(size - 4096));
        QTest::newRow("line in flash mode, then its end")
            << EnterFlash + QByteArray(size, 'S') + "\n"
            << "refusals" << size - 80
            << QString("  session 1, line 1: longer than any S-record: %1 %2\n")
                   .arg(QString(80, 'S'), notKept.arg(size - 80));
        // Without a line end the same long line is refused only when the link closes, and the
        // reason given is the cut-off, not the length.
        QTest::newRow("line in flash mode, cut off")
            << EnterFlash + QByteArray(size, 'S') << "refusals" << size - 80
            << QString("  session 1, line 1: cut off: the link closed before the line end: %1 %2\n")
                   .arg(QString(80, 'S'), notKept.arg(size - 80));
    }
    void endlessInputIsKeptBounded() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, list);
        QFETCH(qint64, notKept);
        QFETCH(QString, reportLines);
        PrinterModel model(Access);
        qint64 logged = 0;
        model.setLog([&logged](const QString& event) { logged += event.size(); });
        // Feeding 4096 bytes at a time takes more than 2500 calls. Even four characters logged for
        // each call would break the 8 KiB limit checked below.
        for (qsizetype at = 0; at < bytes.size(); at += 4096)
            model.feed(QByteArrayView(bytes).sliced(at, qMin<qsizetype>(4096, bytes.size() - at)));
        model.endOfStream();

        const PrinterReport report = model.report();
        QCOMPARE(report.bytesReceived, bytes.size());
        QVERIFY(logged < 8 * 1024);
        const QString text = report.toText();
        QVERIFY2(text.contains("\n" + reportLines), qPrintable(text.left(2000)));
        QVERIFY(text.size() < 8 * 1024);
        const QJsonObject json = report.toJson();
        QCOMPARE(json[list][0]["bytesNotKept"].toInteger(), notKept);
        // The JSON may be larger than the text because it holds a printout twice, as hex and as
        // text: 4096 kept bytes take 8192 digits and 4096 characters.
        QVERIFY(QJsonDocument(json).toJson(QJsonDocument::Compact).size() < 32 * 1024);
    }

    // In busyAfter and wrongByte, -1 turns the misbehaviour off. The two status values differ only
    // in bit 0x80, which is set while the printer is ready.
    void readinessAndReply_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("neverReady");
        QTest::addColumn<qint64>("busyAfter");
        QTest::addColumn<bool>("noReply");
        QTest::addColumn<int>("wrongByte");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray two = frame("CR") + frame("LP");
        QTest::newRow("ready, not asked to answer")
            << false << false << qint64(-1) << false << -1 << two << true << 0xD8 << QByteArray();
        // An accepted frame is answered with one byte, 41, so CR and LP give two. Ignored frames
        // and printout bytes add none.
        QTest::newRow("answers every frame") << true << false << qint64(-1) << false << -1 << two
                                             << true << 0xD8 << QByteArray("\x41\x41");
        QTest::newRow("a wrong access string is not answered")
            << true << false << qint64(-1) << false << -1 << frame("CR", "TEST-ACCESS-99999")
            << true << 0xD8 << QByteArray();
        QTest::newRow("printout bytes are not answered")
            << true << false << qint64(-1) << false << -1 << frame("DB") + BitImagePrintout << true
            << 0xD8 << QByteArray("\x41");
        QTest::newRow("no reply") << true << false << qint64(-1) << true << -1 << two << true
                                  << 0xD8 << QByteArray();
        QTest::newRow("wrong reply byte") << true << false << qint64(-1) << false << 0x15 << two
                                          << true << 0xD8 << QByteArray("\x15\x15");
        QTest::newRow("never ready") << false << true << qint64(-1) << false << -1 << QByteArray()
                                     << false << 0x58 << QByteArray();
        // The two frames are 42 bytes. A limit of 43 leaves room for one more, so the printer is
        // still ready; a limit of 42 is used up exactly and makes it busy.
        QTest::newRow("one byte before busy")
            << false << false << qint64(43) << false << -1 << two << true << 0xD8 << QByteArray();
        QTest::newRow("busy after 42 bytes")
            << false << false << qint64(42) << false << -1 << two << false << 0x58 << QByteArray();
        // With a limit of 0 the printer is busy before the first byte arrives.
        QTest::newRow("busy at once") << false << false << qint64(0) << false << -1 << QByteArray()
                                      << false << 0x58 << QByteArray();
    }
    void readinessAndReply() {
        QFETCH(bool, answer);
        QFETCH(bool, neverReady);
        QFETCH(qint64, busyAfter);
        QFETCH(bool, noReply);
        QFETCH(int, wrongByte);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ready);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        PrinterModel model(Access);
        Misbehaviour m;
        m.neverReady = neverReady;
        m.busyAfterBytes = busyAfter;
        m.noReply = noReply;
        m.wrongReplyByte = wrongByte;
        model.setMisbehaviour(m);
        model.setAnswerFrames(answer);
        model.feed(bytes);
        QCOMPARE(model.ready(), ready);
        QCOMPARE(int(model.parallelStatus()), status);
        QCOMPARE(model.takeReply(), reply);
        // Taking the reply also empties it, so a face cannot send the same answer twice.
        QCOMPARE(model.takeReply(), QByteArray());
        if (busyAfter >= 0)
            QCOMPARE(model.room(), qMax<qint64>(0, busyAfter - bytes.size()));
    }

    void reportShowsTheSession() {
        PrinterModel model(Access);
        QStringList log;
        model.setLog([&log](const QString& event) { log << event; });
        // Adds up to the 206 bytes of the report: 2 stray, 21 for the wrong frame, 42 for
        // EnterFlash, 33 + 27 + 27 + 13 for the records, and 21 + 20 for DB and its printout. The
        // bad record comes before its good twin, so the stamp still succeeds.
        model.feed("xy" + frame("CR", "TEST-ACCESS-00000") + EnterFlash +
                   "S00E000052202020202020204D4F54CF\n"
                   "S20B0FFFD0303358303030319B\n"
                   "S20B0FFFD0303358303030319A\n"
                   "S804050000F6\n" +
                   frame("DB") + BitImagePrintout);
        model.endOfStream();
        const PrinterReport report = model.report();
        // Padded to eight upper-case digits as the report prints it. The flash holds just the
        // seven stamped bytes, so the same value fits both the whole image and its single segment.
        const QString crc = QString::number(Crc32("03X0001"), 16).rightJustified(8, '0').toUpper();
        QCOMPARE(
            report.toText(),
            QString("Vantello printer simulator report\n"
                    "Bytes received: 206\n"
                    "Command frames: 3 (CR LP DB)\n"
                    "Frames with a wrong access string (ignored): 1\n"
                    "Flash-loading mode entered: 1 time\n"
                    "Records accepted: 3 (S0 1, S2 1, S8 1)\n"
                    "Records refused: 1\n"
                    "  session 1, line 2: checksum 9B, expected 9A: S20B0FFFD0303358303030319B\n"
                    "Flash image: 7 bytes, CRC-32 %1\n"
                    "  0FFFD0-0FFFD6: 7 bytes, CRC-32 %1\n"
                    "Serial number: 03X0001\n"
                    "NV bit image cleared: 1 time\n"
                    "NV user memory cleared: 0 times\n"
                    "Printouts: 1\n"
                    "  after DB (20 bytes):\n"
                    "    | NVBI CLEAR\n"
                    "Data outside flash mode: 2 bytes, beginning \"xy\"\n")
                .arg(crc));
        // The log has one line per event, in the order of the input. Accepted records get no line
        // of their own; their number appears when the session ends.
        QCOMPARE(log,
                 (QStringList{"Data outside flash-loading mode",
                              "Command frame with a wrong access string ignored", "Command CR",
                              "Command LP: flash-loading mode, session 1",
                              "Record refused: session 1, line 2: checksum 9B, expected 9A",
                              "Serial number stamped: 03X0001",
                              "Flash session 1 ended by S8: 3 records accepted, 1 refused",
                              "Command DB: NV bit image cleared", "Printed after DB: NVBI CLEAR"}));

        const QJsonObject json = report.toJson();
        QCOMPARE(json["serialNumber"].toString(), QString("03X0001"));
        QCOMPARE(json["recordsRefused"].toInt(), 1);
        QCOMPARE(json["refusals"][0]["reason"].toString(), QString("checksum 9B, expected 9A"));
        QCOMPARE(json["refusals"][0]["line"].toInt(), 2);
        QCOMPARE(json["image"]["size"].toInt(), 7);
        // JSON gives the address as a number, 1048528, where the text report has six hex digits.
        QCOMPARE(json["image"]["segments"][0]["address"].toInteger(), 0x0FFFD0);
        QCOMPARE(json["frames"].toArray().size(), 3);
        QCOMPARE(json["wrongAccessFrames"].toInt(), 1);
        QCOMPARE(json["nvBitImageClears"].toInt(), 1);
        QCOMPARE(json["printouts"][0]["command"].toString(), QString("DB"));
        // The 20 bytes appear as 40 hex digits, so the leading 1D 2F 00 survives here although the
        // text field beside it leaves it out.
        QCOMPARE(json["printouts"][0]["bytes"].toString(),
                 QString("1D2F000A0A4E56424920434C4541520A0A0A0A0A"));
        QCOMPARE(json["printouts"][0]["text"].toString(), QString("\n\nNVBI CLEAR\n\n\n\n\n"));
        QCOMPARE(json["strayBytes"].toInt(), 2);
    }
};

// The model works without an event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestSimModel)
#include "tst_sim_model.moc"
