// The firmware line reader: the three line ends and their mixtures, empty lines, no end at
// the end.
#include "core/FirmwareLineReader.h"

#include <QTest>

// Feeds byte arrays through FirmwareLineReader and compares the lines that come out with an
// expected list. lines_data() supplies the rows and lines() loops over readLine() until atEnd(),
// so a row fixes both what each line holds and how many there are.
class TestFirmwareLineReader : public QObject {
    Q_OBJECT

private slots:
    void lines_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("empty") << QByteArray() << QByteArrayList{};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArrayList{"a", "b"};
        QTest::newRow("no end at the end") << QByteArray("a\r\nb") << QByteArrayList{"a", "b"};
        QTest::newRow("bare CR") << QByteArray("a\rb\r") << QByteArrayList{"a", "b"};
        QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QByteArrayList{"", ""};
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QByteArrayList{"a", "b"};
        // CR and LF make one end only in that order; here LF ends a, CR then ends an empty line,
        // and b follows.
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QByteArrayList{"a", "", "b"};
        QTest::newRow("all three")
            << QByteArray("a\r\nb\nc\rd") << QByteArrayList{"a", "b", "c", "d"};
        QTest::newRow("8-bit bytes stay as they are")
            << QByteArray("\xe9\xff\r\n") << QByteArrayList{"\xe9\xff"};
    }
    void lines() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArrayList, lines);
        FirmwareLineReader reader(content);
        QByteArrayList read;
        // atEnd() is asked first, so empty content gives no line at all.
        while (!reader.atEnd())
            read << reader.readLine();
        QCOMPARE(read, lines);
    }
};

QTEST_APPLESS_MAIN(TestFirmwareLineReader)
#include "tst_firmware_line_reader.moc"
