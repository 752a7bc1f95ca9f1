// The firmware line reader: line ends, chunk boundaries, files it does not open.
#include "core/FirmwareLineReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFirmwareLineReader : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QStringList readAll(const QByteArray& content) {
        const QString path = dir_.filePath("f.hex");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        f.close();
        FirmwareLineReader reader(path);
        if (!reader.open())
            return {"<open failed>"};
        QStringList lines;
        while (!reader.atEnd())
            lines << reader.readLine();
        if (reader.failed())
            lines << "<failed>";
        return lines;
    }

private slots:
    void lines_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        const QByteArray chunk(64 * 1024 - 1, 'x');
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("no end at the end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("bare CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QStringList{"", ""};
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("all three") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("CR LF split across chunks")
            << chunk + "\r\nz" << QStringList{QString(chunk), "z"};
        QTest::newRow("CR last byte of a chunk, then text")
            << chunk + "\rz" << QStringList{QString(chunk), "z"};
        QTest::newRow("LF last byte of a chunk")
            << chunk + "\nz" << QStringList{QString(chunk), "z"};
        QTest::newRow("line longer than a chunk") << QByteArray(200000, 'y') + "\r\n"
                                                  << QStringList{QString(200000, 'y')};
    }
    void lines() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        QCOMPARE(readAll(content), lines);
    }

    void onlyARegularFileOpens_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << dir_.filePath("absent.hex");
        QTest::newRow("a folder") << dir_.path();
        QTest::newRow("a device") << "/dev/null";
    }
    void onlyARegularFileOpens() {
        QFETCH(QString, path);
        FirmwareLineReader reader(path);
        QVERIFY(!reader.open());
        QVERIFY(reader.failed());
        QVERIFY(reader.atEnd());
    }
};

QTEST_APPLESS_MAIN(TestFirmwareLineReader)
#include "tst_firmware_line_reader.moc"
