// The byte-building rules: hex payloads, the pair rule, command frames, number forms.
#include "BuildConfig.h"
#include "core/HexPayload.h"
#include "core/LinkCore.h"
#include "core/Numbers.h"

#include <QTest>

// Checks the functions that turn text and commands into bytes or display text against fixed tables
// and values. Str_To_Hex() writes two upper-case digits per character and decodePairs() reads them
// back, so strToHex() tests the one against the other as well as against the table.
class TestHexPayload : public QObject {
    Q_OBJECT
private slots:
    void strToHex_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("S0") << "S0"
                            << "5330";
        QTest::newRow("below 10h gets a leading zero") << QString("\x01\t") << "0109";
        QTest::newRow("upper digits") << "S00E"
                                      << "53303045";
        // Built from Latin-1 since a plain literal would be read as UTF-8, where these two bytes
        // are not valid text.
        QTest::newRow("8-bit character") << QString::fromLatin1("\xff\xe9") << "FFE9";
        QTest::newRow("NUL") << QString(QChar(0)) << "00";
    }
    void strToHex() {
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(Str_To_Hex(text), hex);
        QCOMPARE(decodePairs(hex), text.toLatin1());
    }

    void pairRule_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("one character ignored") << "4" << QByteArray();
        QTest::newRow("LF") << "0A" << QByteArray("\x0a", 1);
        // 1B makes one byte; the 5 left over has no partner and adds nothing.
        QTest::newRow("odd length drops the last digit") << "1B5" << QByteArray("\x1b", 1);
        QTest::newRow("two bytes") << "1B5A" << QByteArray("\x1b\x5a", 2);
        QTest::newRow("lower-case digits") << "ff0a" << QByteArray("\xff\x0a", 2);
    }
    void pairRule() {
        QFETCH(QString, payload);
        QFETCH(QByteArray, bytes);
        QCOMPARE(decodePairs(payload), bytes);
    }

    void commandFrame() {
        // The leading :: is needed because this method has the same name as the function it calls.
        // The frame is 1B 5A, the two command bytes 43 52 and 17 more, 21 in all.
        const QByteArray bytes = ::commandFrame("4352");
        QCOMPARE(bytes.size(), 21);
        QCOMPARE(bytes.left(4), QByteArray("\x1b\x5a\x43\x52", 4));
        // The last 17 bytes are the access string the build was configured with.
        QCOMPARE(qstrlen(BuildConfig::AccessString), 17u);
        QCOMPARE(bytes.mid(4), QByteArray(BuildConfig::AccessString));
        QCOMPARE(::commandFrame("4C50").mid(4), bytes.mid(4));
    }

    void roundHalfEven_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        // Halves go to the even neighbour: 0.5 to 0, 1.5 and 2.5 both to 2.
        QTest::newRow("0.5") << 0.5 << 0.0;
        QTest::newRow("1.5") << 1.5 << 2.0;
        QTest::newRow("2.5") << 2.5 << 2.0;
        QTest::newRow("2.4999") << 2.4999 << 2.0;
        QTest::newRow("2.5001") << 2.5001 << 3.0;
        QTest::newRow("-0.5") << -0.5 << 0.0;
        QTest::newRow("-1.5") << -1.5 << -2.0;
    }
    void roundHalfEven() {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QCOMPARE(::roundHalfEven(value), rounded);
    }

    void signedText() {
        // A blank stands where a minus sign would, as in the size captions.
        QCOMPARE(::signedText(96), QString(" 96"));
        QCOMPARE(::signedText(0), QString(" 0"));
        QCOMPARE(::signedText(-3), QString("-3"));
    }
};

QTEST_APPLESS_MAIN(TestHexPayload)
#include "tst_hex_payload.moc"
