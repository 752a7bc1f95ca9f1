// START on the fake clock and a scriptable link: bytes on the wire, waits, messages, captions
// and the window state at every stage.
#include "LinkRig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray CR_FRAME_HEAD("\x1b\x5a\x43\x52", 4);
const QByteArray LP_FRAME_HEAD("\x1b\x5a\x4c\x50", 4);

struct RecordingStage : SerialNoStage {
    explicit RecordingStage(Shared& s) : shared(s) {}
    void Load_Serial_No() override {
        ++runs;
        flagAtRun = isSet(shared.State.ErrFlag);
    }
    Shared& shared;
    int runs = 0;
    bool flagAtRun = false;
};
} // namespace

class TestLoadSequence : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // A firmware file of the given bytes, selected in the rig as file selection would.
    QString firmware(LinkRig& rig, const QByteArray& content, const QString& name = "fw.hex") {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        f.close();
        rig.shared.State.FirmwarePath = path;
        rig.shared.State.BlockSize = static_cast<int32_t>(content.size() / 100 + 110);
        return path;
    }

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
        QCOMPARE(rig.transport.steps.last(), QString("close"));
    }

private slots:
    void linesReachTheWireAfterTheTwoCommands() {
        LinkRig rig;
        firmware(rig, "S00600004844521B\r\nS1130000\r\n\r\nS9030000FC");
        rig.sequence.CmdStart_Click();

        const auto& sends = rig.transport.sends;
        QCOMPARE(sends.size(), 6);
        QCOMPARE(sends[0].bytes.left(4), CR_FRAME_HEAD);
        QCOMPARE(sends[0].bytes.size(), 21);
        QCOMPARE(sends[1].bytes.left(4), LP_FRAME_HEAD);
        QCOMPARE(sends[2].bytes, QByteArray("S00600004844521B\r\n"));
        QCOMPARE(sends[3].bytes, QByteArray("S1130000\r\n"));
        QCOMPARE(sends[4].payload, QString("0D0A")); // an empty line
        QCOMPARE(sends[5].bytes, QByteArray("S9030000FC\r\n"));

        // 5000 ms after CR, 3000 ms after LP, 2000 ms before the first line.
        QCOMPARE(rig.ms(sends[1].at) - rig.ms(sends[0].at), 5000);
        QCOMPARE(rig.ms(sends[2].at) - rig.ms(sends[1].at), 5000);
        QCOMPARE(rig.transport.steps,
                 (QStringList{"open", "send", "discard", "ready", "send", "ready", "send", "send",
                              "send", "send", "close"}));
        QVERIFY(rig.messages.shown.isEmpty());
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

    void lineEnds_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("addCR");
        QTest::addColumn<QStringList>("payloads");
        QTest::newRow("CR clear: LF only")
            << QByteArray("S1\r\nS2") << false << QStringList{"53310A", "53320A"};
        QTest::newRow("bare CR ends a line")
            << QByteArray("S1\rS2\r") << true << QStringList{"53310D0A", "53320D0A"};
        QTest::newRow("LF-only file is one line")
            << QByteArray("S1\nS2\n") << true << QStringList{"53310A53320A0D0A"};
        QTest::newRow("NUL and 8-bit bytes pass unchanged")
            << QByteArray("\x00\xff\x80\r\n", 5) << false << QStringList{"00FF800A"};
        QTest::newRow("empty file sends no line") << QByteArray() << true << QStringList{};
    }
    void lineEnds() {
        QFETCH(QByteArray, content);
        QFETCH(bool, addCR);
        QFETCH(QStringList, payloads);
        LinkRig rig;
        rig.shared.Setting.CRCode = addCR ? FlagSet : FlagClear;
        firmware(rig, content);
        rig.sequence.CmdStart_Click();
        QStringList lines;
        for (int i = 2; i < rig.transport.sends.size(); ++i)
            lines << rig.transport.sends[i].payload;
        QCOMPARE(lines, payloads);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void aLargeFileWithoutLineEndIsOnePayload() {
        LinkRig rig;
        const QByteArray content(1200 * 1000, 'A');
        firmware(rig, content);
        rig.sequence.CmdStart_Click();
        QCOMPARE(rig.transport.sends.size(), 3);
        QCOMPARE(rig.transport.sends[2].bytes, content + "\r\n");
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void failures_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("sends");
        QTest::addColumn<bool>("errFlagAfter");

        const int warn = int(MessageIcon::Warning);
        QTest::newRow("short serial number")
            << "shortSerialNo" << QStringList{"Serial number Error!! (6 columns or less)"}
            << "S/No. ERROR!!" << int(MessageIcon::Information) << 0 << false;
        QTest::newRow("short serial number and failed open")
            << "shortSerialNoAndOpenFails"
            << QStringList{"Serial number Error!! (6 columns or less)",
                           "Failed the port open or communication.  Code=01"}
            << "S/No. ERROR!!" << int(MessageIcon::Information) << 0 << true;
        QTest::newRow("open fails")
            << "openFails" << QStringList{"Failed the port open or communication.  Code=01"}
            << "Communication ERROR!!" << warn << 0 << true;
        QTest::newRow("CR not sent") << "crFails" << QStringList{"Failed the data output."}
                                     << "Communication Error!!" << warn << 0 << true;
        QTest::newRow("no reply after CR")
            << "noReplyAfterCR" << QStringList{"There is no response from printer."}
            << "Communication ERROR!!" << warn << 1 << true;
        QTest::newRow("wrong reply after CR")
            << "wrongReplyAfterCR" << QStringList{"There is no response from printer."}
            << "Communication ERROR!!" << warn << 1 << true;
        QTest::newRow("no reply after LP")
            << "noReplyAfterLP" << QStringList{"There is no response from printer."}
            << "Communication ERROR!!" << warn << 2 << true;
        QTest::newRow("LP not sent") << "lpFails" << QStringList{"Failed the data output."}
                                     << "Communication Error!!" << warn << 1 << true;
        QTest::newRow("not ready before loading")
            << "notReadyBeforeLoading" << QStringList{} << "" << 0 << 2 << true;
        QTest::newRow("a line not sent")
            << "lineFails" << QStringList{"Failed the firmware loading."} << "Loading ERROR!!"
            << warn << 3 << true;
        QTest::newRow("socket error during loading")
            << "socketError"
            << QStringList{"LAN Port ERROR!!  Number= 1\r\nThe remote host closed the connection",
                           "Failed the firmware loading."}
            << "Loading ERROR!!" << warn << 3 << true;
        QTest::newRow("firmware file gone")
            << "fileGone" << QStringList{"Failed the firmware loading."} << "Loading ERROR!!"
            << warn << 2 << true;
    }
    void failures() {
        QFETCH(QString, situation);
        QFETCH(QStringList, texts);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(int, sends);
        QFETCH(bool, errFlagAfter);

        LinkRig rig;
        firmware(rig, "S1\r\nS2\r\nS3\r\n");
        FakeTransport& t = rig.transport;
        if (situation.startsWith("shortSerialNo")) {
            rig.view.addSerialNo = true;
            rig.view.serialNo = "  03X001  ";
        }
        if (situation.contains("OpenFails", Qt::CaseInsensitive))
            t.openCode = 1;
        if (situation == "crFails")
            t.failSendAt = 0;
        if (situation == "lpFails")
            t.failSendAt = 1;
        if (situation == "lineFails")
            t.failSendAt = 3; // the second line
        if (situation.contains("Reply")) {
            rig.shared.Setting.COMResponse = FlagSet;
            if (situation == "wrongReplyAfterCR")
                t.received = "B";
            if (situation == "noReplyAfterLP")
                t.onSend = [&t](int n) { t.received = n == 1 ? "A" : ""; };
        }
        if (situation == "notReadyBeforeLoading")
            t.readiness = {true, false};
        if (situation == "socketError") {
            rig.shared.Setting.Interface = InterfaceLan;
            t.onSend = [&](int n) {
                if (n == 3) { // the socket reports during the pump after the first line
                    rig.pump.onEvents = [&] {
                        rig.pump.onEvents = nullptr;
                        rig.shared.State.ErrFlag = FlagSet;
                        rig.messages.show("LAN Port ERROR!!  Number= 1\r\nThe remote host "
                                          "closed the connection",
                                          "LAN Port Error!", MessageIcon::None, MessageButtons::Ok);
                    };
                }
            };
        }
        if (situation == "fileGone")
            rig.shared.State.FirmwarePath = dir_.filePath("missing.hex");

        rig.sequence.CmdStart_Click();

        QCOMPARE(rig.messages.texts(), texts);
        if (!texts.isEmpty()) {
            const ShownMessage& last = rig.messages.shown.last();
            const ShownMessage& first = rig.messages.shown.first();
            QCOMPARE(situation == "socketError" ? last.title : first.title, title);
            QCOMPARE(int(situation == "socketError" ? last.icon : first.icon), icon);
        }
        QCOMPARE(t.sends.size(), sends);
        QCOMPARE(isSet(rig.shared.State.ErrFlag), errFlagAfter);
        QVERIFY(t.steps.contains("open"));
        QCOMPARE(rig.view.loadTime, QString());
        verifyUnlocked(rig);
    }

    void crFailureStillWaitsAndChecksTheReply() {
        LinkRig rig;
        firmware(rig, "S1\r\n");
        rig.transport.failSendAt = 0;
        rig.sequence.CmdStart_Click();
        QCOMPARE(rig.ms(rig.messages.shown[0].at), 0);
        QCOMPARE(rig.ms(rig.clock.now()), 5000);
    }

    void readyOnlyAtTheSecondTestSkipsLP() {
        LinkRig rig;
        firmware(rig, "S1\r\n");
        rig.transport.readiness = {false, true};
        rig.sequence.CmdStart_Click();
        QCOMPARE(rig.transport.sends.size(), 2);
        QCOMPARE(rig.transport.sends[0].bytes.left(4), CR_FRAME_HEAD);
        QCOMPARE(rig.transport.sends[1].bytes, QByteArray("S1\r\n"));
        // 5000 after CR, no 3000 after LP, 2000 before the line.
        QCOMPARE(rig.ms(rig.transport.sends[1].at) - rig.ms(rig.transport.sends[0].at), 7000);
        QVERIFY(rig.messages.shown.isEmpty());
    }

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
        rig.transport.onSend = [&](int) { rig.transport.received = reply; };
        rig.sequence.CmdStart_Click();
        QCOMPARE(rig.transport.sends.size() == 3, loads);
        QCOMPARE(rig.transport.steps.contains("discard"), interface == 1 && loads);
    }

    void loadOnlySerialNoSkipsTheFile() {
        LinkRig rig;
        RecordingStage stage(rig.shared);
        rig.sequence.setSerialNoStage(&stage);
        firmware(rig, "S1\r\n");
        rig.view.loadOnlySerialNo = true;
        rig.view.addSerialNo = true;
        rig.view.serialNo = "03X0001";
        rig.sequence.CmdStart_Click();
        QCOMPARE(rig.transport.sends.size(), 2); // CR and LP only
        QCOMPARE(stage.runs, 1);
        QCOMPARE(rig.view.loadTime, QString());
        QCOMPARE(rig.view.captions, QStringList{"0%"});
    }

    void serialNoStageRunsAfterAFailedLoad() {
        LinkRig rig;
        RecordingStage stage(rig.shared);
        rig.sequence.setSerialNoStage(&stage);
        firmware(rig, "S1\r\nS2\r\n");
        rig.transport.failSendAt = 2;
        rig.view.addSerialNo = true;
        rig.view.serialNo = " 03X0001 ";
        rig.sequence.CmdStart_Click();
        QCOMPARE(stage.runs, 1);
        QVERIFY(stage.flagAtRun);
    }

    void serialNoIgnoredWhenNotTicked() {
        LinkRig rig;
        RecordingStage stage(rig.shared);
        rig.sequence.setSerialNoStage(&stage);
        firmware(rig, "S1\r\n");
        rig.view.serialNo = "1";
        rig.sequence.CmdStart_Click();
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(stage.runs, 0);
        QCOMPARE(rig.transport.sends.size(), 3);
    }

    void windowStatesDuringTheRun() {
        LinkRig rig;
        firmware(rig, "S1\r\n");
        QStringList seen;
        rig.transport.onSend = [&](int n) {
            // At CR: locked, START shown but disabled; at the line: loading display.
            seen << QString("%1:%2%3%4%5%6")
                        .arg(n)
                        .arg(rig.view.startEnabled)
                        .arg(rig.view.startVisible)
                        .arg(rig.view.menusEnabled)
                        .arg(rig.view.nowLoadingVisible)
                        .arg(rig.pointer.hourglass);
            QVERIFY(isSet(rig.shared.State.Busy));
            QVERIFY(!rig.view.loadTimeVisible);
        };
        rig.sequence.CmdStart_Click();
        QCOMPARE(seen, (QStringList{"1:01001", "2:01001", "3:00011"}));
    }

    void progressCaptions() {
        LinkRig rig;
        // 60 lines of 98 characters: 100 bytes each with CR LF, 6000 bytes in all,
        // BlockSize 170: a step every 1.7 lines, at most one per line.
        QByteArray content;
        for (int i = 0; i < 60; ++i)
            content += QByteArray(98, 'S') + "\r\n";
        firmware(rig, content);
        rig.sequence.CmdStart_Click();
        const QStringList& c = rig.view.captions;
        QCOMPARE(c.first(), QString("0%"));
        QCOMPARE(c[1], QString(" 1%"));
        QCOMPARE(c[c.size() - 2], QString(" 35%"));
        QCOMPARE(c.last(), QString("100%"));
    }

    void progressStopsAt100WithBareCR() {
        LinkRig rig;
        QByteArray content;
        for (int i = 0; i < 400; ++i)
            content += "S\r";
        firmware(rig, content);
        rig.shared.State.BlockSize = 1; // every line passes it
        rig.sequence.Load_Firmware();
        QCOMPARE(rig.view.progressValue, 100);
        QVERIFY(!rig.view.captions.contains(" 101%"));
    }

    void loadTimeCaption_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("caption");
        QTest::newRow("65 s") << 65 << "Time:  1m 5sec.";
        QTest::newRow("6 s") << 6 << "Time:  0m 6sec.";
        QTest::newRow("3600 s") << 3600 << "Time:  60m 0sec.";
    }
    void loadTimeCaption() {
        QFETCH(int, seconds);
        QFETCH(QString, caption);
        QCOMPARE(::loadTimeCaption(seconds), caption);
    }

    void loadTimeCountsTheLoopPlusOneSecond_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("perLineMs");
        QTest::addColumn<QString>("caption");
        QTest::newRow("5 s of lines") << 1000.0 << 1000 << "Time:  0m 6sec.";
        QTest::newRow("across midnight") << 86398.0 << 1000 << "Time:  0m 6sec.";
        QTest::newRow("start rounded half to even") << 1000.5 << 1000 << "Time:  0m 6sec.";
        QTest::newRow("64 s of lines") << 1000.0 << 12800 << "Time:  1m 5sec.";
    }
    void loadTimeCountsTheLoopPlusOneSecond() {
        QFETCH(double, start);
        QFETCH(int, perLineMs);
        QFETCH(QString, caption);
        LinkRig rig;
        // Each of five lines takes perLineMs on the wire.
        rig.transport.onSend = [&](int) { rig.clock.advance(perLineMs / 1000.0); };
        rig.clock.advance(start - rig.clock.now());
        firmware(rig, "1\r\n2\r\n3\r\n4\r\n5\r\n");
        rig.sequence.Load_Firmware();
        QCOMPARE(rig.view.loadTime, caption);
    }
};

QTEST_APPLESS_MAIN(TestLoadSequence)
#include "tst_load_sequence.moc"
