// The link core: transport selection, the failure flag protocol and its two messages, and the
// lock that keeps other loaders off an open link.
#include "LinkRig.h"
#include "core/HexPayload.h"
#include "platform/LinkLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Drives one link through the fakes of LinkRig and reads the results from three places: the
// failure flag and code in the shared state, the recorded message boxes, and the transport's list
// of steps. The flag outlives a call, so the tests plant leftovers to see which operations clear
// it, which keep it and which turn it into a message. The step list shows what reached the
// transport, so a refusal that should come earlier is proved by a step that is absent. Real lock
// files take part only in the test of a link held elsewhere.
class TestLinkCore : public QObject {
    Q_OBJECT
private slots:
    // The code is shown as two hex digits: 100 is 64h, so the LAN row expects "64", and 1 is
    // padded to "01".
    void openFailureShowsTheCode_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("fault");
        QTest::addColumn<QString>("shown");
        QTest::newRow("serial DSR down") << 1 << false << "01";
        QTest::newRow("LAN") << 100 << false << "64";
        QTest::newRow("parallel status 78h") << 0x78 << false << "78";
        // A code of 0 is a failed open too, so zero must not be read as success.
        QTest::newRow("status 0") << 0 << false << "00";
        // When the transport throws there is no code to show. The text falls back to 00, which
        // also proves that the 55h planted below was cleared before the attempt.
        QTest::newRow("platform fault") << -1 << true << "00";
    }
    void openFailureShowsTheCode() {
        QFETCH(int, code);
        QFETCH(bool, fault);
        QFETCH(QString, shown);
        LinkRig rig;
        rig.shared.State.ErrCode = 0x55; // left over from before: the open resets it
        rig.transport.openCode = code;
        rig.transport.throwOnOpen = fault;
        QVERIFY(!rig.link.Open_Port());
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text,
                 "Failed the port open or communication.  Code=" + shown);
        QCOMPARE(rig.messages.shown[0].title, QString("Communication ERROR!!"));
        QCOMPARE(rig.messages.shown[0].icon, MessageIcon::Warning);
        QCOMPARE(rig.messages.shown[0].buttons, MessageButtons::Ok);
        // The transport is told of the failed open, which gives it a step of its own before
        // anything else happens.
        QVERIFY(rig.transport.steps.contains("afterFailedOpen"));
    }

    // The link keeps the address of the flag, so a stop raised after watchStop is seen at the next
    // call. Each refused step reports failure by its return value or by the failure flag, while
    // Close_Port still goes through so that an open link is not left behind.
    void aStopRequestKeepsEveryStepOffTheLink() {
        LinkRig rig;
        std::atomic<bool> stop = false;
        rig.link.watchStop(&stop);
        QVERIFY(rig.link.Open_Port());
        stop = true;
        QVERIFY(!rig.link.Check_Ready());
        rig.link.sendDispatch(decodePairs("4142"));
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        rig.link.Close_Port();
        QVERIFY(!rig.link.Open_Port());
        // Only the open before the stop and the close reach the link; the stop shows nothing.
        QCOMPARE(rig.transport.steps, (QStringList{"open", "close"}));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // Held from the open to the close; a link another loader holds, or whose lock file is a
    // planted link, fails as a port in use does and is never touched.
    void aLinkAnotherLoaderHoldsFailsAsAPortInUse_data() {
        QTest::addColumn<bool>("planted");
        QTest::newRow("another loader holds it") << false;
        QTest::newRow("a symbolic link in its lock file's place") << true;
    }
    // Both locks work in one temporary folder, as two loaders on one machine would. The
    // transport's name is what the link is locked under, so it has to match the address given to
    // the other lock and the one in the file name.
    void aLinkAnotherLoaderHoldsFailsAsAPortInUse() {
        QFETCH(bool, planted);
        QTemporaryDir locks;
        const QString lockFile = locks.filePath("vantello-lan-10.0.0.5:9100.lock");
        LinkLock other(locks.path()), mine(locks.path());
        if (planted)
            QVERIFY(QFile::link(locks.filePath("elsewhere"), lockFile));
        else
            QCOMPARE(other.acquire("10.0.0.5:9100"), LinkLock::Held);
        LinkRig rig;
        rig.transport.name = "10.0.0.5:9100";
        rig.link.setLinkLock(&mine);
        QVERIFY(!rig.link.Open_Port());
        QCOMPARE(rig.link.lockState(), planted ? LinkLock::Unusable : LinkLock::InUse);
        QCOMPARE(rig.messages.texts(),
                 QStringList{"Failed the port open or communication.  Code=00"});
        // The lock is taken before the transport is opened, so a refusal leaves no "open" step.
        QVERIFY(!rig.transport.steps.contains("open"));
        // Closing after a refused open must leave the link fit for the next try, which the second
        // open below proves.
        rig.link.Close_Port();

        // Each row needs one of these two lines: the release frees the held lock, the removal
        // clears the planted link.
        other.release();
        QFile::remove(lockFile);
        QVERIFY(rig.link.Open_Port());
        QCOMPARE(rig.link.lockState(), LinkLock::Held);
        // The other lock is refused while the link is open and gets its turn after Close_Port, so
        // the lock spans exactly the open period.
        QCOMPARE(other.acquire("10.0.0.5:9100"), LinkLock::InUse);
        rig.link.Close_Port();
        QCOMPARE(other.acquire("10.0.0.5:9100"), LinkLock::Held);
    }

    // Without this reset a failure from an earlier run would make the first command of the next
    // run report an output failure, as failedOutputIsReported shows.
    void openClearsALeftoverFlag() {
        LinkRig rig;
        rig.shared.State.ErrFlag = FlagSet;
        QVERIFY(rig.link.Open_Port());
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // The fake hands out one readiness answer per call. The flag follows the latest answer in both
    // directions, so a later success wipes an earlier failure.
    void checkReadyIsSilent() {
        LinkRig rig;
        rig.transport.readiness = {false, true};
        QVERIFY(!rig.link.Check_Ready());
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QVERIFY(rig.link.Check_Ready());
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // The argument is hex pairs, so "4352" becomes the bytes 43h 52h. They stand at offset 2,
    // after 1Bh 5Ah, in a frame of 21 bytes.
    void sendCommandPutsTheFrameOnTheWire() {
        LinkRig rig;
        rig.link.Send_Command("4352");
        QCOMPARE(rig.transport.sends.size(), 1);
        const QByteArray bytes = rig.transport.sends[0].bytes;
        QCOMPARE(bytes.size(), 21);
        QCOMPARE(bytes.left(4), QByteArray("\x1b\x5a\x43\x52", 4));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void failedOutputIsReported_data() {
        QTest::addColumn<bool>("leftover");
        QTest::newRow("transmitter fails") << false;
        QTest::newRow("flag left set by an earlier failure") << true;
    }
    // Send_Command judges by the flag after sending and does not clear it first. A flag left set
    // is therefore reported even though the fake was not told to fail.
    void failedOutputIsReported() {
        QFETCH(bool, leftover);
        LinkRig rig;
        if (leftover)
            rig.shared.State.ErrFlag = FlagSet;
        else
            rig.transport.failSendAt = 0;
        rig.link.Send_Command("4C50");
        QCOMPARE(rig.messages.texts(), QStringList{"Failed the data output."});
        QCOMPARE(rig.messages.shown[0].title, QString("Communication Error!!"));
        QCOMPARE(rig.messages.shown[0].icon, MessageIcon::Warning);
        QVERIFY(isSet(rig.shared.State.ErrFlag));
    }

    // The transport is chosen by the Interface setting at the time of the call, and open, send and
    // close all have to reach the same one.
    void dispatchFollowsInterface() {
        LinkRig rig;
        Shared& shared = rig.shared;
        FakeTransport serial(shared, rig.clock), lan(shared, rig.clock);
        rig.link.setTransport(InterfaceSerial, &serial);
        rig.link.setTransport(InterfaceLan, &lan);
        shared.Setting.Interface = InterfaceLan;
        rig.link.Open_Port();
        rig.link.sendDispatch(decodePairs("0A"));
        rig.link.Close_Port();
        QCOMPARE(lan.steps, (QStringList{"open", "send", "close"}));
        QVERIFY(serial.steps.isEmpty());
    }

    // A send that works leaves an earlier failure standing, unlike Open_Port and Check_Ready. A
    // caller can thus send several payloads and test the flag once afterwards.
    void dispatchNeverClearsTheFlag() {
        LinkRig rig;
        rig.shared.State.ErrFlag = FlagSet;
        rig.link.sendDispatch(decodePairs("0A"));
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QVERIFY(rig.messages.shown.isEmpty());
    }
};

// No application object is created, so nothing here may depend on a running Qt event loop.
QTEST_APPLESS_MAIN(TestLinkCore)
#include "tst_link_core.moc"
