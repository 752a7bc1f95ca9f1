// The firmware line reader: the three line ends and their mixtures, empty lines, no end at
// the end.
#include "core/FirmwareLineReader.h"

#include <QTest>

class TestFirmwareLineReader : public QObject {
    Q_OBJECT

private slots:
    void lines_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("no end at the end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("bare CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QStringList{"", ""};
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("all three") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("8-bit bytes stay one character each")
            << QByteArray("\xe9\xff\r\n") << QStringList{QString::fromLatin1("\xe9\xff")};
    }
    void lines() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        FirmwareLineReader reader(content);
        QStringList read;
        while (!reader.atEnd())
            read << reader.readLine();
        QCOMPARE(read, lines);
    }
};

QTEST_APPLESS_MAIN(TestFirmwareLineReader)
#include "tst_firmware_line_reader.moc"
