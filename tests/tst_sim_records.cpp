// The simulated printer's building blocks: S-record checks, CRC-32, the flash image and the
// sample firmware generator.
#include "core/Crc32.h"
#include "core/FlashImage.h"
#include "core/SRecord.h"
#include "sim/SampleFirmware.h"

#include <QTest>

// No simulator process is started here; the slots call the library functions directly. The flash
// image is tested before the sample firmware test uses it to rebuild an image.
class TestSimRecords : public QObject {
    Q_OBJECT

    // "address:text" pairs, the form the flash image tables are written in.
    static QStringList segmentsOf(const FlashImage& image) {
        // Addresses come out in decimal, and Latin-1 maps each byte to one character, so no byte
        // is lost or merged.
        QStringList out;
        for (const FlashSegment& s : image.segments())
            out << QStringLiteral("%1:%2").arg(s.address).arg(QString::fromLatin1(s.bytes));
        return out;
    }

private slots:
    // An empty reason marks a line that must be accepted. In refused rows the last three cells are
    // not compared. Numbers carry the u suffix because a cell's type has to match its column
    // exactly.
    void parse_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("type");
        QTest::addColumn<uint>("address");
        QTest::addColumn<QByteArray>("data");
        // Accepted records.
        QTest::newRow("S0 header of the stamp")
            << QByteArray("S00E000052202020202020204D4F54CF") << ""
            << "0" << 0u << QByteArray("R       MOT");
        // The length byte counts address, data and checksum: hex 13 is 19 = 2 + 16 + 1.
        QTest::newRow("S1") << QByteArray("S1137AF00A0A0D0000000000000000000000000061") << ""
                            << "1" << 0x7AF0u
                            << QByteArray::fromHex("0A0A0D00000000000000000000000000");
        // With a three-byte address the same sum is 3 + 7 + 1 = 11, hex 0B.
        QTest::newRow("S2 serial number") << QByteArray("S20B0FFFD0303358303030319A") << ""
                                          << "2" << 0x0FFFD0u << QByteArray("03X0001");
        QTest::newRow("S3") << QByteArray("S30B0001000048656C6C6F0AF5") << ""
                            << "3" << 0x00010000u << QByteArray("Hello\n");
        // S5 and S6 carry no data; their number is returned in the address field.
        QTest::newRow("S5") << QByteArray("S5030003F9") << ""
                            << "5" << 3u << QByteArray();
        QTest::newRow("S6") << QByteArray("S604000203F6") << ""
                            << "6" << 0x000203u << QByteArray();
        QTest::newRow("S7") << QByteArray("S70500000000FA") << ""
                            << "7" << 0u << QByteArray();
        QTest::newRow("S8 of the stamp") << QByteArray("S804050000F6") << ""
                                         << "8" << 0x050000u << QByteArray();
        QTest::newRow("S9") << QByteArray("S9030000FC") << ""
                            << "9" << 0u << QByteArray();
        QTest::newRow("lower-case digits") << QByteArray("S20b0fffd0303358303030319a") << ""
                                           << "2" << 0x0FFFD0u << QByteArray("03X0001");
        // Refused lines.
        const QString none;
        // The bytes from the length to the last data byte add up to hex 365. The low byte 65 with
        // its bits inverted is 9A.
        QTest::newRow("bad checksum") << QByteArray("S20B0FFFD0303358303030319B")
                                      << "checksum 9B, expected 9A" << none << 0u << QByteArray();
        QTest::newRow("length too big")
            << QByteArray("S20C0FFFD0303358303030319A")
            << "record length 0C does not match the 11 bytes that follow" << none << 0u
            << QByteArray();
        QTest::newRow("length too small")
            << QByteArray("S20A0FFFD0303358303030319A")
            << "record length 0A does not match the 11 bytes that follow" << none << 0u
            << QByteArray();
        // The length agrees with the three bytes that follow, and the checksum is right. The line
        // fails only because S2 needs at least four: three of address and one of checksum.
        QTest::newRow("length without room for the address")
            << QByteArray("S2030000FC") << "record length 03 too short for an S2 record" << none
            << 0u << QByteArray();
        QTest::newRow("odd number of digits")
            << QByteArray("S20B0FFFD0303358303030319") << "odd number of hex digits" << none << 0u
            << QByteArray();
        QTest::newRow("letter that is no hex digit")
            << QByteArray("S20B0FFFD0303358303030319G") << "not a hex digit at column 26" << none
            << 0u << QByteArray();
        // Columns count from 1, including the S. The blank also makes the number of characters
        // odd, but the bad digit is what has to be reported.
        QTest::newRow("blank inside")
            << QByteArray("S20B 0FFFD0303358303030319A") << "not a hex digit at column 5" << none
            << 0u << QByteArray();
        QTest::newRow("CR inside") << QByteArray("S9030000FC\rS9030000FC")
                                   << "not a hex digit at column 11" << none << 0u << QByteArray();
        // Length and checksum are right, so only the type can cause the refusal.
        QTest::newRow("S4") << QByteArray("S4030000FC") << "unsupported record type S4" << none
                            << 0u << QByteArray();
        QTest::newRow("no S") << QByteArray("X9030000FC") << "does not begin with S" << none << 0u
                              << QByteArray();
        QTest::newRow("S alone") << QByteArray("S") << "no record type" << none << 0u
                                 << QByteArray();
        QTest::newRow("type alone")
            << QByteArray("S2") << "no record length" << none << 0u << QByteArray();
        QTest::newRow("empty") << QByteArray() << "empty line" << none << 0u << QByteArray();
    }
    void parse() {
        QFETCH(QByteArray, line);
        QFETCH(QString, reason);
        QFETCH(QString, type);
        QFETCH(uint, address);
        QFETCH(QByteArray, data);
        const SRecordCheck check = parseSRecord(line);
        QCOMPARE(check.reason, reason);
        // The two fields have to agree: a reason is given exactly when the line is refused.
        QCOMPARE(check.accepted, reason.isEmpty());
        if (check.accepted) {
            QCOMPARE(QString(QChar::fromLatin1(check.record.type)), type);
            QCOMPARE(check.record.address, address);
            QCOMPARE(check.record.data, data);
        }
    }

    // These records also appear in the parse table, so building and parsing are checked against
    // the same text.
    void makeRecord_data() {
        QTest::addColumn<char>("type");
        QTest::addColumn<uint>("address");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("S0") << '0' << 0u << QByteArray("R       MOT")
                            << QByteArray("S00E000052202020202020204D4F54CF");
        QTest::newRow("S2") << '2' << 0x0FFFD0u << QByteArray("03X0001")
                            << QByteArray("S20B0FFFD0303358303030319A");
        QTest::newRow("S8") << '8' << 0x050000u << QByteArray() << QByteArray("S804050000F6");
        QTest::newRow("S3") << '3' << 0x00010000u << QByteArray("Hello\n")
                            << QByteArray("S30B0001000048656C6C6F0AF5");
    }
    void makeRecord() {
        QFETCH(char, type);
        QFETCH(uint, address);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, line);
        QCOMPARE(makeSRecord(type, address, data), line);
    }

    void crc32() {
        QCOMPARE(Crc32(""), 0u);
        // CBF43926 is the well-known check value of CRC-32 for these nine digits.
        QCOMPARE(Crc32("123456789"), 0xCBF43926u);
        // A finished CRC can be passed back in to continue with more data, and the split must not
        // change the result.
        QCOMPARE(crc32Update(Crc32("1234"), "56789"), 0xCBF43926u);
    }

    void flashImage_data() {
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("segments");
        QTest::newRow("one write") << QStringList{"16:abc"} << QStringList{"16:abc"};
        // The first write covers 16 to 18, so 19 is the next free address and the runs become one
        // segment.
        QTest::newRow("runs that touch join")
            << QStringList{"16:abc", "19:def"} << QStringList{"16:abcdef"};
        QTest::newRow("written backwards still join")
            << QStringList{"19:def", "16:abc"} << QStringList{"16:abcdef"};
        // Address 19 stays unwritten, which is enough to keep the runs apart.
        QTest::newRow("a gap keeps two segments")
            << QStringList{"16:abc", "20:def"} << QStringList{"16:abc", "20:def"};
        QTest::newRow("a later write replaces bytes")
            << QStringList{"16:abcdef", "18:XY"} << QStringList{"16:abXYef"};
        // The new bytes cover 14 to 16, so only the a at 16 is replaced and the segment now starts
        // at 14.
        QTest::newRow("overlapping the start")
            << QStringList{"16:abcdef", "14:XYZ"} << QStringList{"14:XYZbcdef"};
        // The nine bytes cover 11 to 19. They replace the b at 11 and the whole of 16:cd, then
        // touch the segment at 20, so one segment from 10 to 21 remains.
        QTest::newRow("bridging two segments")
            << QStringList{"10:ab", "16:cd", "20:ef", "11:XYZWVUTSR"}
            << QStringList{"10:aXYZWVUTSRef"};
        QTest::newRow("covering a whole segment")
            << QStringList{"12:ab", "10:XYZWVU"} << QStringList{"10:XYZWVU"};
    }
    void flashImage() {
        QFETCH(QStringList, writes);
        QFETCH(QStringList, segments);
        FlashImage image;
        for (const QString& w : writes) {
            // The colon separates address and bytes, so test data cannot contain one.
            const QStringList parts = w.split(':');
            image.write(parts[0].toULongLong(), parts[1].toLatin1());
        }
        QCOMPARE(segmentsOf(image), segments);
    }

    void flashImageTakes32BitAddresses() {
        FlashImage image;
        // The four bytes run past the last 32-bit address, FFFFFFFE + 4 = 100000002. They have to
        // stay one segment and not wrap round to 0.
        image.write(0xFFFFFFFEull, "abcd");
        QCOMPARE(segmentsOf(image), QStringList{"4294967294:abcd"});
    }

    void sampleFirmware_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("textSize");
        // S0 line 42 bytes, each full S2 line 78, S8 line 14, all with CR LF.
        QTest::newRow("demo size") << 16384 << 0u << 42 + 512 * 78 + 14;
        // 100 = 3 * 32 + 4, so the last record has 28 bytes fewer, which is 56 hex digits: 78 - 56
        // = 22 characters.
        QTest::newRow("last record short") << 100 << 0x1000u << 42 + 3 * 78 + (78 - 56) + 14;
    }
    void sampleFirmware() {
        QFETCH(int, size);
        QFETCH(uint, address);
        QFETCH(int, textSize);
        const SampleFirmware firmware = makeSampleFirmware(size, address);
        QCOMPARE(firmware.image.size(), size);
        QCOMPARE(firmware.crc32, Crc32(firmware.image));
        QCOMPARE(firmware.text.size(), textSize);
        QVERIFY(firmware.text.endsWith("\r\n"));
        // The same arguments have to give the same image again; writesSampleFirmware relies on
        // this when it compares the program's file with its own copy.
        QCOMPARE(makeSampleFirmware(size, address).image, firmware.image);

        // Every line is a valid record; the data records rebuild the image.
        FlashImage image;
        QByteArrayList lines = firmware.text.split('\n');
        // The text ends in a line feed, so the split leaves one empty piece at the end, which is
        // not a record.
        QVERIFY(lines.takeLast().isEmpty());
        QCOMPARE(lines.first(), QByteArray("S012000056414E54454C4C4F2053414D504C45A6\r"));
        QCOMPARE(lines.last(), makeSRecord('8', address, {}) + '\r');
        for (QByteArray& line : lines) {
            QVERIFY(line.endsWith('\r'));
            // The split removed only the line feed. The CR has to go as well, since the parser
            // refuses it as a bad digit.
            line.chop(1);
            const SRecordCheck check = parseSRecord(line);
            QVERIFY2(check.accepted, qPrintable(check.reason));
            // S0 and S8 are checked as records too, but only S2 carries image bytes.
            if (check.record.type == '2')
                image.write(check.record.address, check.record.data);
        }
        // One segment proves that the records leave no gap. The check also has to come before the
        // two below, which index the first segment.
        QCOMPARE(image.segments().size(), 1);
        QCOMPARE(image.segments()[0].address, quint64(address));
        QCOMPARE(image.segments()[0].bytes, firmware.image);
    }
};

// Nothing here needs an event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestSimRecords)
#include "tst_sim_records.moc"
