// Serial-number stamping: the default and the advance rule, the S-record image byte for byte,
// what the number box accepts, and the stage on the fake clock after START's firmware stage.
#include "LinkRig.h"
#include "commands/SerialNumber.h"

#include <QFile>
#include <QRegularExpressionValidator>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Checks the serial-number functions with tables of input and result, then runs the whole START
// sequence through StampRig and reads back what the rig recorded. Each run uses a fresh rig, so
// clock, sends, captions and messages start anew; the one-line firmware file written by
// initTestCase is shared. The expected image is put together from the fixed first and last lines
// here and the S2 line each test gives.
const QByteArray CR_FRAME_HEAD("\x1b\x5a\x43\x52", 4);
const QByteArray LP_FRAME_HEAD("\x1b\x5a\x4c\x50", 4);
// The count 0E is 14 bytes: two of address, eleven of data and one of checksum. The trailing LF is
// not counted.
const QByteArray S0_LINE("S00E000052202020202020204D4F54CF\n");
const QByteArray S8_LINE("S804050000F6\n");

// The image the printer must receive for a number whose S2 line is given.
QByteArray stampBytes(const QByteArray& s2Line) {
    // The tables give the S2 line without its line end; the LF added here makes it match the two
    // fixed lines.
    return S0_LINE + s2Line + "\n" + S8_LINE;
}

// A rig whose START stamps through the real stage, with a one-line firmware file selected.
struct StampRig : LinkRig {
    // Sets up a run that loads the firmware and then stamps; a test sets loadOnlySerialNo as well
    // to leave the firmware out.
    explicit StampRig(const QString& firmwarePath) {
        shared.State.FirmwarePath = firmwarePath;
        shared.State.BlockSize = 110;
        view.addSerialNo = true;
    }
    // Milliseconds of a caption in the view's log, or -1.
    int captionAt(const QString& caption) const {
        // The log entry has the form progress=caption@milliseconds. For "100%" the head is
        // "progress=100%@", so an entry ending in @15000 yields 15000. The @ also keeps a caption
        // from matching a longer one that begins the same way.
        const QString head = QStringLiteral("progress=%1@").arg(caption);
        for (const QString& e : view.events)
            if (e.startsWith(head))
                return e.mid(head.size()).toInt();
        return -1;
    }
};
} // namespace

class TestSerialNumber : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Path of the shared firmware file, valid as long as dir_ lives.
    QString firmware_;

private slots:
    void initTestCase() {
        firmware_ = dir_.filePath("fw.hex");
        QFile f(firmware_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The line ends in CR LF, the same bytes the firmware stage is expected to send when
        // CRCode is set.
        f.write("S1\r\n");
    }

    void defaultSerialNo_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("number");
        // Two digits of year, one character of month, then 0001: 03, 3, 0001. The day plays no
        // part.
        QTest::newRow("March 2003") << QDate(2003, 3, 14) << "0330001";
        QTest::newRow("September 2024") << QDate(2024, 9, 30) << "2490001";
        // Months 10 to 12 become X, Y and Z, which keeps the month to one character and the number
        // to seven.
        QTest::newRow("October 2003") << QDate(2003, 10, 1) << "03X0001";
        QTest::newRow("November 2010") << QDate(2010, 11, 5) << "10Y0001";
        QTest::newRow("December 2009") << QDate(2009, 12, 31) << "09Z0001";
        QTest::newRow("January 2000") << QDate(2000, 1, 1) << "0010001";
    }
    void defaultSerialNo() {
        QFETCH(QDate, date);
        QFETCH(QString, number);
        QCOMPARE(Default_Serial_No(date), number);
    }

    // After outer blanks are dropped, the last four characters are the counter and all before them
    // is kept. The counter's leading digits are read, raised by one and written back as four
    // digits.
    void nextSerialNo_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("next");
        QTest::newRow("plain") << "03X0001"
                               << "03X0002";
        QTest::newRow("carry into the hundreds") << "03Z0099"
                                                 << "03Z0100";
        QTest::newRow("9999 wraps to 0000") << "03X9999"
                                            << "03X0000";
        // The prefix is AB03X0 and the counter 9999. The wrap to 0000 does not carry into the 0
        // before it.
        QTest::newRow("10 characters stay 10") << "AB03X09999"
                                               << "AB03X00000";
        QTest::newRow("10 characters count on") << "0123456789"
                                                << "0123456790";
        // The counter 12AB reads as 12, so 0013 follows; the letters are lost.
        QTest::newRow("digits followed by letters") << "03X12AB"
                                                    << "03X0013";
        QTest::newRow("no leading digit counts as 0") << "03XAB12"
                                                      << "03X0001";
        QTest::newRow("blanks around are dropped") << "  03X0001 "
                                                   << "03X0002";
        QTest::newRow("case as typed") << "03x0041"
                                       << "03x0042";
        QTest::newRow("a blank ends the digits") << "03X1 23"
                                                 << "03X0002";
        QTest::newRow("a sign is no digit") << "03X-123"
                                            << "03X0001";
        QTest::newRow("a decimal point ends the digits") << "03X1.50"
                                                         << "03X0002";
        // Read as a floating-point number, 1E02 would be 100 and give 0101; only the leading 1
        // counts.
        QTest::newRow("an exponent letter ends the digits") << "03X1E02"
                                                            << "03X0002";
    }
    void nextSerialNo() {
        QFETCH(QString, number);
        QFETCH(QString, next);
        QCOMPARE(Next_Serial_No(number), next);
    }

    // The checksum adds the hex pairs, keeps the low byte, inverts it and writes two upper-case
    // digits. The first row adds up to 365 hex; the low byte 65 inverts to 9A.
    void checksum_data() {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("sum");
        QTest::newRow("worked example body") << "0B0FFFD030335830303031"
                                             << "9A";
        QTest::newRow("S0 header") << "0E000052202020202020204D4F54"
                                   << "CF";
        QTest::newRow("S8 end record") << "04050000"
                                       << "F6";
        // FF and 01 add up to 100 hex; the low byte 00 inverts to FF.
        QTest::newRow("sum wraps past 255") << "FF01"
                                            << "FF";
        QTest::newRow("leading zero kept") << "FE"
                                           << "01";
        // Only the whole pair 0E is added, which inverts to F1.
        QTest::newRow("lone last digit ignored") << "0E0"
                                                 << "F1";
        QTest::newRow("lower-case digits") << "fe"
                                           << "01";
        QTest::newRow("nothing") << ""
                                 << "FF";
    }
    void checksum() {
        QFETCH(QString, pairs);
        QFETCH(QString, sum);
        QCOMPARE(Get_CheckSUM(pairs), sum);
    }

    // An S2 record counts three address bytes, one byte per character and the checksum: 3 + 7 + 1
    // = 11, or 0B, for the usual number and 3 + 10 + 1 = 14, or 0E, for the longest.
    void dataRecord_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QByteArray>("s2Line");
        QTest::newRow("worked example, count 0B")
            << "03X0001" << QByteArray("S20B0FFFD0303358303030319A");
        // The x goes out as 58, not 78, and the checksum equals that of the upper-case number, so
        // the case is changed before the sum is taken.
        QTest::newRow("lower case sent upper, checksum over upper")
            << "03x0001" << QByteArray("S20B0FFFD0303358303030319A");
        QTest::newRow("blanks around not sent")
            << "  03X0001  " << QByteArray("S20B0FFFD0303358303030319A");
        QTest::newRow("10 characters, count 0E")
            << "AB03X00001" << QByteArray("S20E0FFFD041423033583030303031E4");
    }
    void dataRecord() {
        QFETCH(QString, number);
        QFETCH(QByteArray, s2Line);
        const QByteArray payload = serialNoPayload(number);
        QCOMPARE(payload, stampBytes(s2Line));
        // LF after the header, then "S2": one byte per character, no CR anywhere.
        QVERIFY(payload.contains("\nS2"));
        QVERIFY(!payload.contains('\r'));
    }

    // The box takes up to ten characters from blank to tilde. Blanks count towards the ten,
    // although those at the ends are not sent.
    void serialNoBoxAccepts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("default number") << "03X0001" << true;
        QTest::newRow("lower case and blanks") << " 03x 0001 " << true;
        QTest::newRow("every printable ASCII end") << " ~" << true;
        QTest::newRow("10 characters") << "0123456789" << true;
        QTest::newRow("empty while typing") << "" << true;
        QTest::newRow("11 characters") << "01234567890" << false;
        QTest::newRow("Latin-1 letter") << QString::fromUtf8("03X000\u00e9") << false;
        QTest::newRow("outside 8 bits") << QString::fromUtf8("03X000\u20ac") << false;
        QTest::newRow("tab") << "03X\t0001" << false;
        // DEL is the code right after the tilde, so this row tests the upper end of the range from
        // outside.
        QTest::newRow("DEL") << QString("03X0001") + QChar(0x7f) << false;
    }
    void serialNoBoxAccepts() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // What the main window attaches to TxtSerialNo.
        QRegularExpressionValidator validator(serialNoPattern());
        int pos = 0;
        // The validator matches the whole text, and an Intermediate result counts as refused just
        // as Invalid does.
        QCOMPARE(validator.validate(text, pos) == QValidator::Acceptable, accepted);
    }

    // Covers the full run without errors. Timing is read from the fake clock, so the long waits of
    // the sequence can be checked to the millisecond.
    void stampAfterAFirmwareLoad() {
        StampRig rig(firmware_);
        rig.shared.Setting.CRCode = FlagSet; // firmware lines CR LF, the image LF only
        // Blanks and lower case show the two treatments side by side: the printer gets 03X0001,
        // while the box afterwards shows 03x0002, trimmed but in the case typed.
        rig.view.serialNo = " 03x0001 ";
        rig.sequence.start(rig.view.start());

        const auto& sends = rig.transport.sends;
        // The CR and LP commands go out twice, once before the firmware line and once before the
        // image. The size is checked first because the lines below index into the list.
        QCOMPARE(sends.size(), 6);
        QCOMPARE(sends[0].bytes.left(4), CR_FRAME_HEAD);
        QCOMPARE(sends[1].bytes.left(4), LP_FRAME_HEAD);
        QCOMPARE(sends[2].bytes, QByteArray("S1\r\n"));
        QCOMPARE(sends[3].bytes.left(4), CR_FRAME_HEAD);
        QCOMPARE(sends[3].bytes.size(), 21);
        QCOMPARE(sends[4].bytes.left(4), LP_FRAME_HEAD);
        QCOMPARE(sends[4].bytes.size(), 21);
        QCOMPARE(sends[5].bytes, stampBytes("S20B0FFFD0303358303030319A"));

        // The firmware stage ends 4000 ms after its line; then "Load S/No.", 7000 ms, CR,
        // 5000 ms, LP, 3000 ms, the image with "100%", 3000 ms.
        const int loadSNo = rig.captionAt("Load S/No.");
        QCOMPARE(loadSNo, rig.ms(sends[2].at) + 4000);
        // Times are measured from the caption and add up: 7000, then 7000 + 5000 = 12000, then
        // 12000 + 3000 = 15000.
        QCOMPARE(rig.ms(sends[3].at), loadSNo + 7000);
        QCOMPARE(rig.ms(sends[4].at), loadSNo + 12000);
        QCOMPARE(rig.ms(sends[5].at), loadSNo + 15000);
        QCOMPARE(rig.captionAt("100%"), loadSNo + 15000);
        // The stage waits another 3000 ms after the image before start returns.
        QCOMPARE(rig.ms(rig.clock.now()), loadSNo + 18000);
        QCOMPARE(rig.view.captions, (QStringList{"0%", "Load S/No.", "100%"}));
        QCOMPARE(rig.view.progressValue, 100);

        QCOMPARE(rig.view.serialNo, QString("03x0002"));
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(rig.transport.steps.last(), QString("close"));
        QVERIFY(!rig.view.loadTime.isEmpty());
    }

    // With the firmware left out, the image follows the first CR and LP directly, so neither the
    // "Load S/No." caption nor a load time appears.
    void stampOnly() {
        StampRig rig(firmware_);
        rig.view.loadOnlySerialNo = true;
        rig.view.serialNo = "03X0001";
        rig.sequence.start(rig.view.start());

        // START's own CR and LP, then the image: no firmware line, no repeated commands.
        const auto& sends = rig.transport.sends;
        QCOMPARE(sends.size(), 3);
        QCOMPARE(sends[0].bytes.left(4), CR_FRAME_HEAD);
        QCOMPARE(sends[1].bytes.left(4), LP_FRAME_HEAD);
        QCOMPARE(sends[2].bytes, stampBytes("S20B0FFFD0303358303030319A"));
        QCOMPARE(rig.ms(sends[2].at) - rig.ms(sends[1].at), 3000 + 2000);
        QCOMPARE(rig.ms(rig.clock.now()) - rig.ms(sends[2].at), 3000);
        // The link closes only once the printer has taken the image.
        const QStringList& steps = rig.transport.steps;
        // The last three steps fix the order: closing before the drain could cut off bytes still
        // waiting to go out.
        QCOMPARE(steps.mid(steps.size() - 3), (QStringList{"send", "drain", "close"}));
        QCOMPARE(rig.view.captions, (QStringList{"0%", "100%"}));
        QCOMPARE(rig.view.serialNo, QString("03X0002"));
        QCOMPARE(rig.view.loadTime, QString());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // stageSends is what the stamping stage itself gets through: nothing on a dead link, or CR, LP
    // and the image on a live one.
    void stampAfterAFailedLoad_data() {
        QTest::addColumn<bool>("linkDown");
        QTest::addColumn<int>("stageSends");
        QTest::newRow("the line could not be sent, nor anything after") << true << 0;
        QTest::newRow("error event during the load, link still takes bytes") << false << 3;
    }
    void stampAfterAFailedLoad() {
        QFETCH(bool, linkDown);
        QFETCH(int, stageSends);
        StampRig rig(firmware_);
        rig.view.serialNo = "03X0001";
        if (linkDown)
            rig.transport.failSendAt = 2; // the firmware line
        else
            rig.transport.onSend = [&](int n) {
                // Here n counts from one, so 3 is the same firmware line; the bytes are taken and
                // the flag is raised with them.
                if (n == 3)
                    rig.shared.State.ErrFlag = FlagSet;
            };
        rig.sequence.start(rig.view.start());

        // The stage runs with the flag still set: each command reports it again, the image
        // goes out where the link still takes it, and the number advances all the same.
        QCOMPARE(rig.messages.texts(),
                 (QStringList{"Failed the firmware loading.", "Failed the data output.",
                              "Failed the data output."}));
        // For the dead link 2 + 0 + 0 = 2 sends; for the live one 2 + 1 + 3 = 6, the added 1 being
        // the firmware line.
        QCOMPARE(rig.transport.sends.size(), 2 + (linkDown ? 0 : 1) + stageSends);
        if (!linkDown)
            QCOMPARE(rig.transport.sends.last().bytes, stampBytes("S20B0FFFD0303358303030319A"));
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        // The captions run on to "100%" after the failure, so the messages and the empty load time
        // are what tell this run from a good one.
        QCOMPARE(rig.view.captions, (QStringList{"0%", "Load S/No.", "100%"}));
        QCOMPARE(rig.view.serialNo, QString("03X0002"));
        QCOMPARE(rig.view.loadTime, QString());
        QCOMPARE(rig.transport.steps.last(), QString("close"));
    }
};

QTEST_GUILESS_MAIN(TestSerialNumber)
#include "tst_serial_number.moc"
