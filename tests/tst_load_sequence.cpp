// START on the fake clock and a scriptable link: bytes on the wire, waits, messages, captions
// and the window state at every stage.
#include "FakeSocket.h"
#include "LinkRig.h"
#include "commands/SerialNumber.h"
#include "transports/NetworkTransport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {
// Each command frame is told apart by its third and fourth bytes, 43h 52h here and 4Ch 50h below;
// the first two are shared.
const QByteArray CR_FRAME_HEAD("\x1b\x5a\x43\x52", 4);
const QByteArray LP_FRAME_HEAD("\x1b\x5a\x4c\x50", 4);

// Stands in for the serial-number stage and stamps nothing. It copies the failure flag at the
// moment it is called, because the flag's value after the run would not prove what the stage was
// given.
struct RecordingStage : SerialNoStage {
    explicit RecordingStage(Shared& s) : shared(s) {}
    void Load_Serial_No(const QString&, bool) override {
        ++runs;
        flagAtRun = isSet(shared.State.ErrFlag);
    }
    Shared& shared;
    int runs = 0;
    bool flagAtRun = false;
};

// START with a stage that records its runs, asked to stamp `number` when one is given.
struct StagedRig : LinkRig {
    // A null string leaves the box unticked, while an empty but non-null one would tick it with no
    // number. The test for isNull, not isEmpty, keeps those two cases apart.
    explicit StagedRig(const QString& number = QString()) {
        if (!number.isNull()) {
            view.addSerialNo = true;
            view.serialNo = number;
        }
    }
    // Declared before the sequence because members are built in this order and the sequence is
    // handed the stage.
    RecordingStage stage{shared};
    // Hides the sequence of the base rig, so a test must call start on a StagedRig itself. Through
    // a LinkRig reference it would reach the base's sequence, and this stage would record nothing.
    LoadSequence sequence{shared, pacer, link, guard, messages, pointer, view, &view, stage};
};

// START with the real serial-number stage, and the LAN link on a scriptable socket.
struct StartRig : LinkRig {
    // Registers the LAN transport in the constructor body, when the members below exist. Other
    // interfaces still go to the fake transport of the base rig, so one setting decides which of
    // the two recorders a run fills.
    StartRig() { link.setTransport(InterfaceLan, &lan); }
    // Comes before the transport that is built on it.
    FakeSocket socket{clock};
    NetworkTransport lan{shared, pacer, socket, messages};
};

using Setup = std::function<void(StartRig&)>;
using Change = std::function<void(const QString& path)>;

// What went out, one entry per payload: "CR" or "LP" for a command frame, else its bytes.
QStringList wire(const StartRig& rig) {
    // Gathers from both recorders, the fake transport first. A run uses only one interface, so one
    // of the lists is empty and the joined list keeps the order of sending.
    QList<QByteArray> payloads;
    for (const SentPayload& s : rig.transport.sends)
        payloads << s.bytes;
    for (const SentBlock& b : rig.socket.blocks)
        payloads << b.bytes;
    QStringList out;
    for (const QByteArray& p : payloads) {
        // A payload counts as a command when it is 21 bytes long and starts with 1Bh 5Ah, and is
        // then cut to bytes 2 and 3, giving "CR" or "LP". A line such as "S1\r\n" has 4 bytes and
        // is kept whole.
        const bool frame = p.size() == 21 && p.startsWith("\x1b\x5a");
        out << QString::fromLatin1(frame ? p.mid(2, 2) : p);
    }
    return out;
}

// Every message box shown, as "title | text | icon".
QStringList boxes(const FakeMessages& messages) {
    // Keeps the order in which the boxes appeared, so comparing with a list checks the order and
    // the number of boxes along with their text.
    QStringList out;
    for (const ShownMessage& m : messages.shown) {
        const char* icon = m.icon == MessageIcon::Warning       ? "warning"
                           : m.icon == MessageIcon::Information ? "information"
                                                                : "none";
        out << QStringLiteral("%1 | %2 | %3").arg(m.title, m.text, QLatin1String(icon));
    }
    return out;
}

// The expected boxes are spelled out in full, since title, text and icon are compared as one
// string.
const QString SerialNoShort =
    "S/No. ERROR!! | Serial number Error!! (6 columns or less) | information";
const QString OpenFailed =
    "Communication ERROR!! | Failed the port open or communication.  Code=01 | warning";
// The title here has "Error" where the open failure and the missing reply have "ERROR". The
// comparison is case-sensitive, so the spellings must not be evened out.
const QString OutputFailed = "Communication Error!! | Failed the data output. | warning";
const QString NoResponse = "Communication ERROR!! | There is no response from printer. | warning";
const QString LoadingFailed = "Loading ERROR!! | Failed the firmware loading. | warning";
} // namespace

// Lets QTest carry these function types in a data column and QFETCH take them out again. The macro
// has to stand at global scope, hence its place after the namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Change)

class TestLoadSequence : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // A firmware file of the given bytes, selected in the rig as file selection would.
    QString firmware(LinkRig& rig, const QByteArray& content, const QString& name = "fw.hex") {
        // The folder is shared by the tests of this class, so a default name is written over by
        // each of them; Truncate drops what a longer earlier file would leave. Two files needed at
        // once must have different names.
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        f.close();
        rig.shared.State.FirmwarePath = path;
        // The progress step grows with the file, with integer division: 6000 bytes give 60 + 110 =
        // 170. A test that changes the content without this call has to set BlockSize itself.
        rig.shared.State.BlockSize = static_cast<int32_t>(content.size() / 100 + 110);
        return path;
    }

    // Describes the window at rest, which must come back after failed runs as well as good ones. A
    // failing QVERIFY leaves only this helper; the calling test is marked failed but goes on.
    static void verifyUnlocked(LinkRig& rig) {
        QVERIFY(rig.view.startEnabled);
        QVERIFY(rig.view.startVisible);
        QVERIFY(rig.view.menusEnabled);
        QVERIFY(rig.view.serialNoEnabled);
        QVERIFY(rig.view.loadTimeVisible);
        QVERIFY(!rig.view.nowLoadingVisible);
        QVERIFY(!rig.view.progressVisible);
        QVERIFY(!rig.pointer.hourglass);
        QVERIFY(!isSet(rig.shared.State.Busy));
    }

    // The link the run used was opened and closed again.
    static void verifyOpenedAndClosed(const StartRig& rig) {
        // The socket's log and the fake transport's steps name the first step differently, so both
        // the list and the expected word follow the interface.
        const bool lan = rig.shared.Setting.Interface == InterfaceLan;
        const QStringList& steps = lan ? rig.socket.log : rig.transport.steps;
        QVERIFY(!steps.isEmpty());
        QVERIFY(steps.first().startsWith(lan ? "connect" : "open"));
        // Close must be last even when the open itself failed, so this holds for the rows with a
        // refused open too.
        QCOMPARE(steps.last(), QString("close"));
    }

private slots:
    // Covers a whole good run. The file has four lines: one ended by CR LF, one more, an empty
    // one, and a last one without a line end, which gets CR LF all the same. With the two commands
    // that makes six payloads.
    void linesReachTheWireAfterTheTwoCommands() {
        LinkRig rig;
        firmware(rig, "S00600004844521B\r\nS1130000\r\n\r\nS9030000FC");
        rig.sequence.start(rig.view.start());

        const auto& sends = rig.transport.sends;
        QCOMPARE(sends.size(), 6);
        QCOMPARE(sends[0].bytes.left(4), CR_FRAME_HEAD);
        QCOMPARE(sends[0].bytes.size(), 21);
        QCOMPARE(sends[1].bytes.left(4), LP_FRAME_HEAD);
        QCOMPARE(sends[2].bytes, QByteArray("S00600004844521B\r\n"));
        QCOMPARE(sends[3].bytes, QByteArray("S1130000\r\n"));
        QCOMPARE(sends[4].bytes, QByteArray("\r\n")); // an empty line
        QCOMPARE(sends[5].bytes, QByteArray("S9030000FC\r\n"));

        // 5000 ms after CR, 3000 ms after LP, 2000 ms before the first line.
        QCOMPARE(rig.ms(sends[1].at) - rig.ms(sends[0].at), 5000);
        // These 5000 ms are the 3000 after LP and the 2000 before the first line added together.
        QCOMPARE(rig.ms(sends[2].at) - rig.ms(sends[1].at), 5000);
        // Readiness is tested twice, once before LP and once before the lines. The drain stands
        // before the close, so that output still waiting is dealt with while the link is open.
        QCOMPARE(rig.transport.steps,
                 (QStringList{"open", "send", "discard", "ready", "send", "ready", "send", "send",
                              "send", "send", "drain", "close"}));
        QVERIFY(rig.messages.shown.isEmpty());
        // The fake clock stands still while lines are sent, so the loop takes 0 seconds and the
        // caption shows the one second that is added.
        QCOMPARE(rig.view.loadTime, QString("Time:  0m 1sec."));
        QCOMPARE(rig.view.progressValue, 100);
        QCOMPARE(rig.view.captions.first(), QString("0%"));
        QCOMPARE(rig.view.captions.last(), QString("100%"));
        verifyUnlocked(rig);
        // The load time is set, 1000 ms later "100%", 3000 ms later the display goes.
        const int last = rig.ms(sends[5].at);
        QVERIFY(rig.view.events.contains(QString("time=Time:  0m 1sec.@%1").arg(last)));
        QVERIFY(rig.view.events.contains(QString("progress=100%@%1").arg(last + 1000)));
        QCOMPARE(rig.ms(rig.clock.now()), last + 4000);
    }

    // Expected payloads are in hex so that control characters, NUL and bytes above 7Fh can be
    // compared and printed. The line end in the file is dropped and a new one added: LF alone, or
    // CR LF when the setting is on.
    void lineEnds_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("addCR");
        QTest::addColumn<QStringList>("payloads");
        QTest::newRow("CR clear: LF only")
            << QByteArray("S1\r\nS2") << false << QStringList{"53310A", "53320A"};
        QTest::newRow("bare CR ends a line")
            << QByteArray("S1\rS2\r") << true << QStringList{"53310D0A", "53320D0A"};
        QTest::newRow("lone LF ends a line")
            << QByteArray("S1\nS2\n") << true << QStringList{"53310D0A", "53320D0A"};
        // The explicit length of 5 keeps the leading NUL from ending the array. The bytes 00 FF 80
        // 0D 0A go out as 00 FF 80 0A, so the content is never treated as text.
        QTest::newRow("NUL and 8-bit bytes pass unchanged")
            << QByteArray("\x00\xff\x80\r\n", 5) << false << QStringList{"00FF800A"};
        // Zero lines is a good load, not an error: the commands go out and no box is shown.
        QTest::newRow("empty file sends no line") << QByteArray() << true << QStringList{};
    }
    void lineEnds() {
        QFETCH(QByteArray, content);
        QFETCH(bool, addCR);
        QFETCH(QStringList, payloads);
        LinkRig rig;
        rig.shared.Setting.CRCode = addCR ? FlagSet : FlagClear;
        firmware(rig, content);
        rig.sequence.start(rig.view.start());
        // Starts at the third payload, since the first two are the CR and LP frames.
        QStringList lines;
        for (int i = 2; i < rig.transport.sends.size(); ++i)
            lines << QString::fromLatin1(rig.transport.sends[i].bytes.toHex().toUpper());
        QCOMPARE(lines, payloads);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // Whatever the line ends, the printer sees the stream of the CR LF file, with the same
    // progress along the way.
    void anyLineEndsGoOutAsTheirCrLfTwin_data() {
        QTest::addColumn<QByteArray>("lineEnd"); // empty: mixed CR LF, LF and CR
        QTest::addColumn<bool>("addCR");
        QTest::newRow("LF") << QByteArray("\n") << true;
        QTest::newRow("LF, CR not added") << QByteArray("\n") << false;
        QTest::newRow("CR") << QByteArray("\r") << true;
        QTest::newRow("mixed") << QByteArray() << true;
    }
    void anyLineEndsGoOutAsTheirCrLfTwin() {
        QFETCH(QByteArray, lineEnd);
        QFETCH(bool, addCR);
        const QList<QByteArray> ends{"\r\n", "\n", "\r"};
        QByteArray twin, variant;
        // Line lengths vary, so that progress steps do not fall at a regular spot. For i = 1 the
        // number 7919 is repeated twice, giving "S11379197919". The variant has the same records
        // and differs only in how each one ends.
        for (int i = 0; i < 300; ++i) {
            const QByteArray record = "S113" + QByteArray::number(i * 7919).repeated(1 + i % 5);
            twin += record + "\r\n";
            variant += record + (lineEnd.isEmpty() ? ends[i % 3] : lineEnd);
        }
        LinkRig expected, rig;
        expected.shared.Setting.CRCode = rig.shared.Setting.CRCode = addCR ? FlagSet : FlagClear;
        firmware(expected, twin, "twin.hex");
        firmware(rig, variant, "variant.hex");
        // With LF ends the variant is 300 bytes shorter, so its own BlockSize would be 3 smaller
        // and its progress would step at other lines. Using the twin's value leaves the line ends
        // as the only difference.
        rig.shared.State.BlockSize = expected.shared.State.BlockSize;
        expected.sequence.start(expected.view.start());
        rig.sequence.start(rig.view.start());

        // Two commands and 300 lines. Without this count, two runs that both stopped early could
        // still compare equal.
        QCOMPARE(rig.transport.sends.size(), 302);
        QCOMPARE(rig.transport.wire(), expected.transport.wire());
        QCOMPARE(rig.view.captions, expected.view.captions);
        QCOMPARE(rig.view.loadTime, expected.view.loadTime);
    }

    // A file cut short, grown, rewritten, touched, replaced or removed while its lines go out
    // changes nothing: the printer gets the file as it stood at START, and the load succeeds.
    void aFileChangedDuringTheLoadChangesNothing_data() {
        // The file is 1500 lines of 100 bytes, 150000 in all, so 100050 falls in the middle of a
        // line and 100000 exactly between two. The cuts and the rewrite lie beyond the 10000 bytes
        // sent when the change is made.
        QTest::addColumn<Change>("change");
        QTest::newRow("cut short inside a line")
            << Change([](const QString& path) { QVERIFY(QFile::resize(path, 100050)); });
        QTest::newRow("cut short at a line end")
            << Change([](const QString& path) { QVERIFY(QFile::resize(path, 100000)); });
        QTest::newRow("grown") << Change([](const QString& path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write("S9030000FC\r\n");
        });
        QTest::newRow("rewritten in place, same size") << Change([](const QString& path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QDateTime modified = f.fileTime(QFileDevice::FileModificationTime);
            f.seek(120000);
            f.write("S2");
            QVERIFY(f.flush());
            QVERIFY(f.setFileTime(modified.addSecs(1), QFileDevice::FileModificationTime));
        });
        // Uses std::rename because QFile::rename does not replace a file that exists. The path
        // then names a different file with a single line.
        QTest::newRow("replaced by another file") << Change([](const QString& path) {
            QFile f(path + ".new");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("S9030000FC\r\n");
            f.close();
            QCOMPARE(std::rename(qPrintable(path + ".new"), qPrintable(path)), 0);
        });
        // Only the time changes, so a check on the file's date alone would stop a load whose
        // content is still the same.
        QTest::newRow("touched") << Change([](const QString& path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                  QFileDevice::FileModificationTime));
        });
        QTest::newRow("removed") << Change([](const QString& path) { QFile::remove(path); });
    }
    void aFileChangedDuringTheLoadChangesNothing() {
        QFETCH(Change, change);
        LinkRig rig;
        QByteArray content;
        for (int i = 0; i < 1500; ++i)
            content += "S1" + QByteArray::number(i).rightJustified(96, '0') + "\r\n";
        const QString path = firmware(rig, content);
        rig.transport.onSend = [&](int n) {
            if (n == 2 + 100) // CR, LP and 100 lines are out
                change(path);
        };
        rig.sequence.start(rig.view.start());

        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(rig.view.loadTime, QString("Time:  0m 1sec."));
        QCOMPARE(rig.transport.sends.size(), 2 + 1500);
        // Skips the two command frames of 21 bytes each; the rest must be the content byte for
        // byte as it was at START.
        QCOMPARE(rig.transport.wire().mid(42), content);
    }

    // A line has no upper length: 1200000 bytes without a line end go to the transport in one
    // call, with CR LF added, and are not split on the way.
    void aLargeFileWithoutLineEndIsOnePayload() {
        LinkRig rig;
        const QByteArray content(1200 * 1000, 'A');
        firmware(rig, content);
        rig.sequence.start(rig.view.start());
        QCOMPARE(rig.transport.sends.size(), 3);
        QCOMPARE(rig.transport.sends[2].bytes, content + "\r\n");
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // START runs that end without a load time: the boxes shown, what reached the printer, and
    // the serial number afterwards.
    void endsWithoutALoadTime_data() {
        // Each row's function changes a rig that is otherwise ready for a good load of three
        // lines. The serial number is compared as well, because it may move on only when it was
        // stamped.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("errFlagAfter");
        QTest::addColumn<QString>("serialNoAfter");

        const QString missing = dir_.filePath("missing.hex");
        // The stamp is one payload of three S-records with LF ends. In the middle one, 0B counts 3
        // address bytes, 7 characters and the checksum. "03X0001" is 30335830303031; all the bytes
        // from 0B on add up to 365h, and the complement of 65h is 9A.
        const QString stamp = "S00E000052202020202020204D4F54CF\nS20B0FFFD0303358303030319A\n"
                              "S804050000F6\n";
        // Without its blanks the number has six characters, one too few. Nothing is sent and the
        // failure flag stays clear, yet the link is still opened and closed, and the field keeps
        // its blanks.
        QTest::newRow("short serial number") << Setup([](StartRig& r) {
            r.view.addSerialNo = true;
            r.view.serialNo = "  03X001  ";
        }) << QStringList{SerialNoShort} << QStringList{}
                                             << false << "  03X001  ";
        // The length check does not prevent the open, so both boxes appear, in this order.
        QTest::newRow("short serial number and failed open") << Setup([](StartRig& r) {
            r.view.addSerialNo = true;
            r.view.serialNo = "  03X001  ";
            r.transport.openCode = 1;
        }) << QStringList{SerialNoShort, OpenFailed} << QStringList{}
                                                             << true << "  03X001  ";
        QTest::newRow("open fails")
            << Setup([](StartRig& r) { r.transport.openCode = 1; }) << QStringList{OpenFailed}
            << QStringList{} << true << "0000000";
        QTest::newRow("CR not sent")
            << Setup([](StartRig& r) { r.transport.failSendAt = 0; }) << QStringList{OutputFailed}
            << QStringList{} << true << "0000000";
        QTest::newRow("no reply after CR")
            << Setup([](StartRig& r) { r.shared.Setting.COMResponse = FlagSet; })
            << QStringList{NoResponse} << QStringList{"CR"} << true << "0000000";
        // The reply must begin with 41h, the letter A; any received byte is not enough.
        QTest::newRow("wrong reply after CR") << Setup([](StartRig& r) {
            r.shared.Setting.COMResponse = FlagSet;
            r.transport.received = "B";
        }) << QStringList{NoResponse} << QStringList{"CR"}
                                              << true << "0000000";
        // The fake answers "A" after the first payload and nothing after the second. The check
        // after CR passes and the one after LP fails, so the two are shown to be separate.
        QTest::newRow("no reply after LP") << Setup([](StartRig& r) {
            r.shared.Setting.COMResponse = FlagSet;
            r.transport.onSend = [&t = r.transport](int n) { t.received = n == 1 ? "A" : ""; };
        }) << QStringList{NoResponse} << QStringList{"CR", "LP"}
                                           << true << "0000000";
        QTest::newRow("LP not sent")
            << Setup([](StartRig& r) { r.transport.failSendAt = 1; }) << QStringList{OutputFailed}
            << QStringList{"CR"} << true << "0000000";
        // The second readiness test fails without a box. The failure flag is the only trace of why
        // no line was sent.
        QTest::newRow("not ready before loading") << Setup([](StartRig& r) {
            r.transport.readiness = {true, false};
        }) << QStringList{} << QStringList{"CR", "LP"}
                                                  << true << "0000000";
        // Send positions count from 0: CR is 0, LP is 1, "S1" is 2 and "S2" is 3. The third line
        // is not sent after the failure.
        QTest::newRow("a line not sent")
            << Setup([](StartRig& r) { r.transport.failSendAt = 3; }) // the second line
            << QStringList{LoadingFailed} << QStringList{"CR", "LP", "S1\r\n"} << true << "0000000";
        QTest::newRow("socket error during loading")
            << Setup([](StartRig& r) {
                   // Switches the run to the real LAN transport, so the payloads are found in the
                   // socket's blocks.
                   r.shared.Setting.Interface = InterfaceLan;
                   // The peer goes away after the first line; the socket reports it in the next
                   // pump.
                   r.pump.onEvents = [&r] {
                       // Three blocks are CR, LP and the first line. The transport shows the
                       // socket's own error first, and the load then adds its general one.
                       if (r.socket.blocks.size() == 3) {
                           r.pump.onEvents = nullptr;
                           r.socket.connected = false;
                           r.socket.raiseError(1, "The remote host closed the connection");
                       }
                   };
               })
            << QStringList{"LAN Port Error! | LAN Port ERROR!!  Number= 1\r\nThe remote host "
                           "closed the connection | none",
                           LoadingFailed}
            << QStringList{"CR", "LP", "S1\r\n"} << true << "0000000";
        // The file's absence ends the run before CR is sent, so the printer is not put to work for
        // a load that cannot follow. The link has been opened by then and is closed again.
        QTest::newRow("firmware file missing at START")
            << Setup([missing](StartRig& r) { r.shared.State.FirmwarePath = missing; })
            << QStringList{LoadingFailed} << QStringList{} << true << "0000000";
        // Skipping the file does not by itself ask for a stamp. Without the other box only the two
        // commands go out, and the number stays as it was.
        QTest::newRow("Load only Serial No. without Add Serial No.") << Setup([](StartRig& r) {
            r.view.loadOnlySerialNo = true;
            r.view.serialNo = "03X0001";
        }) << QStringList{} << QStringList{"CR", "LP"} << false << "03X0001";
        QTest::newRow("Load only Serial No. needs no firmware file")
            << Setup([missing](StartRig& r) {
                   // A path that leads nowhere proves the file is not needed here. After the stamp
                   // the number goes from 0001 to 0002.
                   r.shared.State.FirmwarePath = missing;
                   r.view.loadOnlySerialNo = true;
                   r.view.addSerialNo = true;
                   r.view.serialNo = "03X0001";
               })
            << QStringList{} << QStringList{"CR", "LP", stamp} << false << "03X0002";
        // START counted the tab as the seventh character, so the image carries it.
        QTest::newRow("Load only Serial No. with a tab at the end")
            << Setup([](StartRig& r) {
                   r.view.loadOnlySerialNo = true;
                   r.view.addSerialNo = true;
                   // The image holds a capital X, 58h, and the tab as 09h, with checksum C1. The
                   // field afterwards keeps its small x but has lost the tab, and its digits are
                   // filled up to four.
                   r.view.serialNo = "03x001\t";
               })
            << QStringList{}
            << QStringList{"CR", "LP",
                           "S00E000052202020202020204D4F54CF\n"
                           "S20B0FFFD030335830303109C1\nS804050000F6\n"}
            << false << "03x0002";
    }
    void endsWithoutALoadTime() {
        QFETCH(Setup, setup);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, sent);
        QFETCH(bool, errFlagAfter);
        QFETCH(QString, serialNoAfter);

        StartRig rig;
        // Written before the row's function runs, which can then point FirmwarePath somewhere
        // else.
        firmware(rig, "S1\r\nS2\r\nS3\r\n");
        setup(rig);
        rig.sequence.start(rig.view.start());

        QCOMPARE(boxes(rig.messages), shown);
        QCOMPARE(wire(rig), sent);
        QCOMPARE(isSet(rig.shared.State.ErrFlag), errFlagAfter);
        QCOMPARE(rig.view.serialNo, serialNoAfter);
        // An empty caption separates these runs from a finished load, which sets one even for an
        // empty file.
        QCOMPARE(rig.view.loadTime, QString());
        verifyOpenedAndClosed(rig);
        verifyUnlocked(rig);
    }

    // The box appears at once, at 0 ms, but the 5000 ms wait after CR is still served. The clock
    // stops there, so none of the later waits are added to a run that has already failed.
    void crFailureStillWaitsAndChecksTheReply() {
        LinkRig rig;
        firmware(rig, "S1\r\n");
        rig.transport.failSendAt = 0;
        rig.sequence.start(rig.view.start());
        QCOMPARE(rig.ms(rig.messages.shown[0].at), 0);
        QCOMPARE(rig.ms(rig.clock.now()), 5000);
    }

    // The first readiness test fails and leaves LP out; the second passes and clears the flag, so
    // the load goes on. A failed first test is therefore not the end of a run.
    void readyOnlyAtTheSecondTestSkipsLP() {
        LinkRig rig;
        firmware(rig, "S1\r\n");
        rig.transport.readiness = {false, true};
        rig.sequence.start(rig.view.start());
        QCOMPARE(rig.transport.sends.size(), 2);
        QCOMPARE(rig.transport.sends[0].bytes.left(4), CR_FRAME_HEAD);
        QCOMPARE(rig.transport.sends[1].bytes, QByteArray("S1\r\n"));
        // 5000 after CR, no 3000 after LP, 2000 before the line.
        QCOMPARE(rig.ms(rig.transport.sends[1].at) - rig.ms(rig.transport.sends[0].at), 7000);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // Interface 1 is the serial port and 4 the LAN. The reply "AB" passes because it begins with
    // A, although there is more behind it.
    void replyCheck_data() {
        QTest::addColumn<int>("interface");
        QTest::addColumn<bool>("response");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("loads");
        QTest::newRow("serial, check on, 41h each time") << 1 << true << QByteArray("AB") << true;
        QTest::newRow("serial, check off, silent printer") << 1 << false << QByteArray() << true;
        QTest::newRow("LAN ignores the check") << 4 << true << QByteArray() << true;
        QTest::newRow("serial, check on, silent") << 1 << true << QByteArray() << false;
    }
    void replyCheck() {
        QFETCH(int, interface);
        QFETCH(bool, response);
        QFETCH(QByteArray, reply);
        QFETCH(bool, loads);
        LinkRig rig;
        firmware(rig, "S1\r\n");
        rig.shared.Setting.Interface = uint8_t(interface);
        rig.shared.Setting.COMResponse = response ? FlagSet : FlagClear;
        // Refills the reply after each payload, so the check after LP finds an answer of its own.
        rig.transport.onSend = [&](int) { rig.transport.received = reply; };
        rig.sequence.start(rig.view.start());
        // Three payloads mean that CR, LP and the single line all went out.
        QCOMPARE(rig.transport.sends.size() == 3, loads);
        // Received bytes are discarded only on the serial interface, and only once the reply check
        // after CR has passed. The silent printer with the check on ends the run before that.
        QCOMPARE(rig.transport.steps.contains("discard"), interface == 1 && loads);
    }

    void loadOnlySerialNoSkipsTheFile() {
        StagedRig rig("03X0001");
        firmware(rig, "S1\r\n");
        rig.view.loadOnlySerialNo = true;
        rig.sequence.start(rig.view.start());
        QCOMPARE(rig.transport.sends.size(), 2); // CR and LP only
        QCOMPARE(rig.stage.runs, 1);
        QCOMPARE(rig.view.loadTime, QString());
        // The progress display is set to its start and then left alone, since no line is ever
        // counted.
        QCOMPARE(rig.view.captions, QStringList{"0%"});
    }

    // A failed first line does not cancel the stage. It is called with the failure flag set, so
    // what to do about the failure is left to the stage.
    void serialNoStageRunsAfterAFailedLoad() {
        StagedRig rig(" 03X0001 ");
        firmware(rig, "S1\r\nS2\r\n");
        rig.transport.failSendAt = 2;
        rig.sequence.start(rig.view.start());
        QCOMPARE(rig.stage.runs, 1);
        QVERIFY(rig.stage.flagAtRun);
    }

    // Only blanks at the ends of the number are not counted; any other character is.
    void serialNoLengthCountsAllButBlanks_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("stamped");
        QTest::newRow("six characters between blanks") << "  03X001  " << false;
        QTest::newRow("seven characters") << "03X0001" << true;
        // QString::trimmed would strip this tab, and the no-break space of the next row, and find
        // six characters. Only the ordinary blank may be left out of the count.
        QTest::newRow("six and a tab") << "03X001\t" << true;
        QTest::newRow("a no-break space and six") << QString(QChar(0xA0)) + "03X001" << true;
    }
    void serialNoLengthCountsAllButBlanks() {
        QFETCH(QString, number);
        QFETCH(bool, stamped);
        StagedRig rig(number);
        firmware(rig, "S1\r\n");
        rig.sequence.start(rig.view.start());
        QCOMPARE(rig.messages.texts().contains("Serial number Error!! (6 columns or less)"),
                 !stamped);
        // The box and the stage exclude each other: a number too short is reported and not
        // stamped, and a longer one is stamped without a box.
        QCOMPARE(rig.stage.runs, stamped ? 1 : 0);
    }

    // A number of one character would be too short, but with the box unticked it is neither
    // checked nor stamped, and the load runs as usual.
    void serialNoIgnoredWhenNotTicked() {
        StagedRig rig;
        firmware(rig, "S1\r\n");
        rig.view.serialNo = "1";
        rig.sequence.start(rig.view.start());
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(rig.stage.runs, 0);
        QCOMPARE(rig.transport.sends.size(), 3);
    }

    void windowStatesDuringTheRun() {
        LinkRig rig;
        firmware(rig, "S1\r\n");
        QStringList seen;
        // The digits after the colon are, in order, START enabled, START visible, menus enabled,
        // loading display and hourglass. "3:00011" thus means that START and the menus are off
        // while the display and the hourglass are on.
        rig.transport.onSend = [&](int n) {
            // At CR: locked, START shown but disabled; at the line: loading display.
            seen << QString("%1:%2%3%4%5%6")
                        .arg(n)
                        .arg(rig.view.startEnabled)
                        .arg(rig.view.startVisible)
                        .arg(rig.view.menusEnabled)
                        .arg(rig.view.nowLoadingVisible)
                        .arg(rig.pointer.hourglass);
            // Checked inside the callback because the busy flag is clear again by the time start
            // returns.
            QVERIFY(isSet(rig.shared.State.Busy));
            QVERIFY(!rig.view.loadTimeVisible);
        };
        rig.sequence.start(rig.view.start());
        QCOMPARE(seen, (QStringList{"1:01001", "2:01001", "3:00011"}));
    }

    void progressCaptions() {
        LinkRig rig;
        // 60 lines of 98 characters: 100 bytes each with CR LF, 6000 bytes in all,
        // BlockSize 170: a step every 1.7 lines, at most one per line.
        QByteArray content;
        for (int i = 0; i < 60; ++i)
            content += QByteArray(98, 'S') + "\r\n";
        // Sets BlockSize from the length, 6000 / 100 + 110 = 170, which the expected captions rest
        // on.
        firmware(rig, content);
        rig.sequence.start(rig.view.start());
        const QStringList& c = rig.view.captions;
        QCOMPARE(c.first(), QString("0%"));
        QCOMPARE(c[1], QString(" 1%"));
        // 6000 / 170 is a little over 35, so the lines alone bring the display to 35%. The jump to
        // 100% comes from the end of the load, not from the count.
        QCOMPARE(c[c.size() - 2], QString(" 35%"));
        QCOMPARE(c.last(), QString("100%"));
    }

    // With a step of 1 each of the 400 lines moves the display, far more often than 100 times. The
    // value has to stop at its limit. Load_Firmware is called directly, so there are no commands
    // and no file behind it.
    void progressStopsAt100WithBareCR() {
        LinkRig rig;
        QByteArray content;
        for (int i = 0; i < 400; ++i)
            content += "S\r";
        rig.shared.State.BlockSize = 1; // every line passes it
        rig.sequence.Load_Firmware(content, rig.view.addSerialNo);
        QCOMPARE(rig.view.progressValue, 100);
        QVERIFY(!rig.view.captions.contains(" 101%"));
    }

    void loadTimeCaption_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("caption");
        QTest::newRow("65 s") << 65 << "Time:  1m 5sec.";
        QTest::newRow("6 s") << 6 << "Time:  0m 6sec.";
        // Minutes are not turned into hours, so 3600 seconds read as 60 minutes.
        QTest::newRow("3600 s") << 3600 << "Time:  60m 0sec.";
    }
    void loadTimeCaption() {
        QFETCH(int, seconds);
        QFETCH(QString, caption);
        // The leading colons are needed because this test method has the same name and would hide
        // the function.
        QCOMPARE(::loadTimeCaption(seconds), caption);
    }

    void loadTimeCountsTheLoopPlusOneSecond_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("perLineMs");
        QTest::addColumn<QString>("caption");
        QTest::newRow("5 s of lines") << 1000.0 << 1000 << "Time:  0m 6sec.";
        // The lines end at 86403, which is 3 seconds past midnight. A plain difference between
        // times of day would be negative here.
        QTest::newRow("across midnight") << 86398.0 << 1000 << "Time:  0m 6sec.";
        // A start on the half second must give the same 6 seconds as a start at 1000; rounding it
        // up to 1001 would lose one.
        QTest::newRow("start rounded half to even") << 1000.5 << 1000 << "Time:  0m 6sec.";
        // Five lines of 12.8 s take 64 s, and the added second makes 65, shown as 1 minute and 5
        // seconds.
        QTest::newRow("64 s of lines") << 1000.0 << 12800 << "Time:  1m 5sec.";
    }
    void loadTimeCountsTheLoopPlusOneSecond() {
        QFETCH(double, start);
        QFETCH(int, perLineMs);
        QFETCH(QString, caption);
        LinkRig rig;
        // Each of five lines takes perLineMs on the wire.
        rig.transport.onSend = [&](int) { rig.clock.advance(perLineMs / 1000.0); };
        // The clock is moved by a difference, so the start time is reached whatever it showed
        // before.
        rig.clock.advance(start - rig.clock.now());
        // Called without START, so the five lines are the only sends and the two commands add no
        // time to the loop.
        rig.sequence.Load_Firmware("1\r\n2\r\n3\r\n4\r\n5\r\n", rig.view.addSerialNo);
        QCOMPARE(rig.view.loadTime, caption);
    }
};

// Runs without an application object; time and events come from the rig's fakes instead of a Qt
// event loop.
QTEST_APPLESS_MAIN(TestLoadSequence)
#include "tst_load_sequence.moc"
