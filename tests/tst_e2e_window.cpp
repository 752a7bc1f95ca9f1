// The whole program as the technician meets it: the real main window with the program's own
// printer links, a Vantello.ini in a temporary program folder, and the simulated printer
// behind a real loopback TCP connection. The tests pick the firmware from the career list,
// press START or an F.M. Clear item, and read the window, the printer's report and the
// settings file. Time is the fake clock, a time-lapse of the real event loop, so that a START
// with its 14 s of pauses takes a fraction of a second; messages are recorded and answered OK.
#include "E2ESample.h"
#include "FakeMessages.h"
#include "TimeLapsePump.h"
#include "core/LinkCore.h"
#include "sim/SampleFirmware.h"
#include "sim/TcpFace.h"
#include "transports/PrinterLinks.h"
#include "ui/Main.h"
#include "ui/QtPointerService.h"
#include "widgets/QtFileDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The other career entry: a different image of the same size.
const SampleFirmware& otherSample() {
    static const SampleFirmware firmware = makeSampleFirmware(16384, 0x20000);
    return firmware;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program on the fake clock, wired as main.cpp wires it, in a program folder of its own
// whose Vantello.ini selects the LAN link to the simulated printer and lists two firmware
// files: first "other.hex", then "sample.hex". The printer shows the given misbehaviour.
struct WindowRig {
    explicit WindowRig(const Misbehaviour& misbehaviour = {}) {
        QDir::setCurrent(programDir.path());
        model.setLog([this](const QString& event) { printerEvents << event; });
        model.setMisbehaviour(misbehaviour);
        listening = printer.start(QHostAddress::LocalHost, 0);
        otherPath = programDir.filePath("other.hex");
        samplePath = programDir.filePath("sample.hex");
        writeFile(otherPath, otherSample().text);
        writeFile(samplePath, sample().text);
        settingKeys = "Interface=L\r\n"
                      "LANSendPort= " +
                      QByteArray::number(printer.port()) +
                      "\r\n"
                      "LANPrnIP1= 127\r\nLANPrnIP2= 0\r\nLANPrnIP3= 0\r\nLANPrnIP4= 1\r\n";
        writeFile(iniPath(), SettingHeader + "01-02-2025  10:00:00\r\n" + settingKeys +
                                 fileLines({otherPath, samplePath}));
    }
    ~WindowRig() { QDir::setCurrent(previousDir); }

    static inline const QByteArray SettingHeader = "Vantello  for Orbeka Printers    ";

    static QByteArray fileLines(const QStringList& paths) {
        QByteArray out;
        for (const QString& path : paths)
            out += "FILE= " + QFile::encodeName(path) + "\r\n";
        return out;
    }

    QString iniPath() const { return programDir.filePath("Vantello.ini"); }

    void startUp(const QString& switches) {
        window.startUp(switches);
        window.show();
    }

    template <class T = QWidget> T* control(const char* name) {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    QAction* item(const char* name) {
        return window.findChild<QAction*>(QString::fromLatin1(name));
    }
    QString text(const char* label) { return control<QLabel>(label)->text(); }
    bool shown(const char* name) { return !control(name)->isHidden(); }

    // Entry 2 of File's career list: sample.hex.
    void pickSample() {
        QCOMPARE(item("MnuFileCar1")->text(), QString("&2) sample.hex"));
        item("MnuFileCar1")->trigger();
        QCOMPARE(text("LblFileName"), QString("sample.hex"));
        QCOMPARE(text("LblFileSize"), QString(" 39Kbytes"));
    }

    QString lastPrinterEvent() const { return printerEvents.value(printerEvents.size() - 1); }

    void pressStart() { QTest::mouseClick(control("CmdStart"), Qt::LeftButton); }

    // START, the menus and the serial-number controls usable again, the progress display
    // gone, the pointer normal and the load time shown.
    bool unlocked() {
        for (const char* menu : {"MnuFile", "MnuSet", "MnuHelp"})
            if (!control<QMenu>(menu)->menuAction()->isEnabled())
                return false;
        return control("CmdStart")->isEnabled() && shown("CmdStart") && !shown("LblNowLoading") &&
               !shown("PrBarSize") && !shown("LblProgress") && shown("LblLoadTime") &&
               control("TxtSerialNo")->isEnabled() && !QGuiApplication::overrideCursor();
    }

    QString previousDir = QDir::currentPath();
    QTemporaryDir programDir;
    QString otherPath;
    QString samplePath;
    QByteArray settingKeys;

    QStringList printerEvents; // outlives the printer, which notes a connection it closes
    PrinterModel model;
    TcpFace printer{model};
    bool listening = false;

    FakeClock clock;
    TimeLapsePump pump{clock};
    Pacer pacer{clock, pump};
    Shared shared;
    FakeMessages messages;
    QtPointerService pointer;
    LinkCore link{shared, messages};
    PrinterLinks links{shared, pacer, link, messages, DeviceMap::fromEnvironment()};
    QtFileDialog fileDialog;
    Main window{shared, pacer, link, messages, pointer, windowServices(links, fileDialog)};
};

} // namespace

Q_DECLARE_METATYPE(Misbehaviour)

class TestE2eWindow : public QObject {
    Q_OBJECT
private slots:
    void lanLoadFromTheCareerList() {
        WindowRig rig;
        QVERIFY(rig.listening);
        rig.startUp("");
        QCOMPARE(rig.text("LblSelIF"), QString("LAN I/F"));
        QCOMPARE(rig.item("MnuFileCar0")->text(), QString("&1) other.hex"));
        QVERIFY(!rig.control("CmdStart")->isEnabled());
        rig.pickSample();

        rig.pressStart();

        QCOMPARE(rig.messages.texts(), QStringList());
        QTRY_COMPARE(rig.model.report().bytesReceived, 2 * FrameSize + sample().text.size());
        verifyWholeLoad(rig.model.report());
        if (QTest::currentTestFailed())
            return;
        // 514 lines with 10 ms after each, plus the second the caption adds.
        QCOMPARE(rig.text("LblLoadTime"), QString("Time:  0m 6sec."));
        QCOMPARE(rig.text("LblProgress"), QString("100%"));
        QVERIFY(rig.unlocked());
        QTRY_COMPARE(rig.lastPrinterEvent(), QString("LAN: connection closed"));

        // Closing writes the settings as they were read, the chosen file now first.
        QVERIFY(rig.window.close());
        const QByteArray written = readFile(rig.iniPath());
        QVERIFY2(QRegularExpression("^Vantello  for Orbeka Printers    \\d\\d-\\d\\d-\\d{4}  "
                                    "\\d\\d:\\d\\d:\\d\\d\r\n")
                     .match(QString::fromLatin1(written))
                     .hasMatch(),
                 written.constData());
        // The writer leaves out a send port that is the default 9100.
        QByteArray keys = rig.settingKeys;
        if (rig.printer.port() == 9100)
            keys.replace("LANSendPort= 9100\r\n", "");
        QCOMPARE(written.mid(written.indexOf("\r\n") + 2),
                 keys + WindowRig::fileLines({rig.samplePath, rig.otherPath}));
    }

    // A printer that reads slowly, or stops reading for a flash erase, loads: every byte, a
    // load time. The printer's times run on the real clock, the window's under the 100x time
    // lapse, so 128,000 bytes/s and 300 ms stand for 1,280 bytes/s and 30 s.
    void aSlowOrPausingPrinterLoads_data() {
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::newRow("reads 1,280 bytes/s") << Misbehaviour{.readRate = 128000};
        QTest::newRow("pauses 30 s after 20,000 bytes")
            << Misbehaviour{.pauseAfterBytes = 20000, .pauseMs = 300};
    }
    void aSlowOrPausingPrinterLoads() {
        QFETCH(Misbehaviour, misbehaviour);
        WindowRig rig(misbehaviour);
        QVERIFY(rig.listening);
        rig.startUp("");
        rig.pickSample();

        rig.pressStart();

        QCOMPARE(rig.messages.texts(), QStringList());
        QVERIFY(rig.text("LblLoadTime").startsWith("Time: "));
        QVERIFY(rig.unlocked());
        QTRY_COMPARE(rig.model.report().bytesReceived, 2 * FrameSize + sample().text.size());
        verifyWholeLoad(rig.model.report());
    }

    void startWithSStampsTheSerialNumber() {
        WindowRig rig;
        QVERIFY(rig.listening);
        rig.startUp("-S");
        rig.pickSample();
        QTest::mouseClick(rig.control("ChkAddSerialNo"), Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(rig.control<QCheckBox>("ChkAddSerialNo")->isChecked());
        auto* serialNo = rig.control<QLineEdit>("TxtSerialNo");
        serialNo->selectAll();
        QTest::keyClicks(serialNo, "03X0001");

        rig.pressStart();

        QCOMPARE(rig.messages.texts(), QStringList());
        QTRY_COMPARE(rig.model.report().bytesReceived,
                     4 * FrameSize + sample().text.size() + StampImageSize);
        verifyStampedLoad(rig.model.report());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(serialNo->text(), QString("03X0002"));
        QCOMPARE(rig.text("LblLoadTime"), QString("Time:  0m 6sec."));
        QVERIFY(rig.unlocked());
    }

    void nvClear_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("printout");
        QTest::newRow("NV Bit Image") << "MnuSetFMClearNVBI"
                                      << "DB"
                                      << "\nPrintouts: 1\n  after DB (20 bytes):\n"
                                         "    | NVBI CLEAR\n";
        QTest::newRow("NV User") << "MnuSetFMClearNVUser"
                                 << "EU"
                                 << "\nPrintouts: 1\n  after EU (37 bytes):\n"
                                    "    | <80><81><82><83><84><85><86><87><88>\n    | \n"
                                    "    | NVUSER CLEAR\n";
    }
    void nvClear() {
        QFETCH(QString, item);
        QFETCH(QString, frame);
        QFETCH(QString, printout);
        WindowRig rig;
        QVERIFY(rig.listening);
        rig.startUp("");

        rig.item(item.toLatin1().constData())->trigger();

        QCOMPARE(rig.messages.texts(), QStringList());
        QTRY_VERIFY(rig.printerEvents.contains("LAN: connection closed"));
        const PrinterReport report = rig.model.report();
        QCOMPARE(report.frames, QStringList{frame});
        QCOMPARE(report.nvBitImageClears + report.nvUserClears, 1);
        QVERIFY2(report.toText().contains(printout), qPrintable(report.toText()));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void connectionDroppedInTheMiddleOfALoad() {
        WindowRig rig;
        QVERIFY(rig.listening);
        rig.model.setMisbehaviour({.dropAfterLines = 10});
        rig.startUp("");
        rig.pickSample();

        rig.pressStart();

        QCOMPARE(
            rig.messages.texts(),
            (QStringList{"LAN Port ERROR!!  Number= 1\r\nThe remote host closed the connection",
                         "Failed the firmware loading."}));
        QCOMPARE(rig.messages.shown[0].title, QString("LAN Port Error!"));
        QCOMPARE(rig.messages.shown[1].title, QString("Loading ERROR!!"));
        qint64 tenLinesSize = 0;
        for (const QByteArray& line : sample().text.split('\n').first(10))
            tenLinesSize += line.size() + 1;
        QCOMPARE(rig.model.report().bytesReceived, 2 * FrameSize + tenLinesSize);
        QCOMPARE(rig.model.report().recordsRefused, 0);
        QCOMPARE(rig.text("LblLoadTime"), QString());
        QVERIFY(rig.unlocked());

        // The link was closed: the next START connects afresh and loads the whole file.
        rig.model.setMisbehaviour({});
        rig.printerEvents.clear();
        rig.pressStart();

        QCOMPARE(rig.messages.shown.size(), 2);
        QTRY_COMPARE(rig.lastPrinterEvent(), QString("LAN: connection closed"));
        QVERIFY(rig.printerEvents.first().startsWith("LAN: connection from 127.0.0.1:"));
        QCOMPARE(rig.model.report().imageCrc32(), sample().crc32);
        QCOMPARE(rig.text("LblLoadTime"), QString("Time:  0m 6sec."));
        QVERIFY(rig.unlocked());
    }

    // A START against each way a LAN printer can fail ends in an error box and an empty load
    // time, never in a load time; no box comes late.
    void aMisbehavingPrinterEndsInAnErrorBox_data() {
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<qint64>("received");
        const QString loadFailed = "Failed the firmware loading.";
        const QString loadTitle = "Loading ERROR!!";
        const QString lanTitle = "LAN Port Error!";

        QTest::newRow("never ready") << Misbehaviour{.neverReady = true} << QStringList{loadFailed}
                                     << QStringList{loadTitle} << qint64(0);
        QTest::newRow("busy after 1000 bytes")
            << Misbehaviour{.busyAfterBytes = 1000} << QStringList{loadFailed}
            << QStringList{loadTitle} << qint64(1000);
        QTest::newRow("accepts and never reads")
            << Misbehaviour{.acceptNeverRead = true} << QStringList{loadFailed}
            << QStringList{loadTitle} << qint64(0);
        QTest::newRow("drops the connection after 10 lines")
            << Misbehaviour{.dropAfterLines = 10}
            << QStringList{"LAN Port ERROR!!  Number= 1\r\nThe remote host closed the connection",
                           loadFailed}
            << QStringList{lanTitle, loadTitle} << 2 * FrameSize + sampleLinesSize(10);
        QTest::newRow("refuses connections")
            << Misbehaviour{.refuseConnections = true}
            << QStringList{"LAN Port ERROR!!  Number= 0\r\nConnection refused",
                           "Failed the data output."}
            << QStringList{lanTitle, "Communication Error!!"} << qint64(0);
    }
    void aMisbehavingPrinterEndsInAnErrorBox() {
        QFETCH(Misbehaviour, misbehaviour);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, titles);
        QFETCH(qint64, received);
        WindowRig rig(misbehaviour);
        QVERIFY(rig.listening);
        rig.startUp("");
        rig.pickSample();

        rig.pressStart();

        QCOMPARE(rig.messages.texts(), messages);
        QStringList shownTitles;
        for (const ShownMessage& m : rig.messages.shown)
            shownTitles << m.title;
        QCOMPARE(shownTitles, titles);
        QCOMPARE(rig.text("LblLoadTime"), QString());
        QVERIFY(rig.unlocked());
        QTest::qWait(200);
        QCOMPARE(rig.messages.shown.size(), messages.size());
        QCOMPARE(rig.model.report().bytesReceived, received);
    }
};

QTEST_MAIN(TestE2eWindow)
#include "tst_e2e_window.moc"
