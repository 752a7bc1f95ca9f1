// Init_Setting: the defaults of a program without a settings file, and what it leaves alone.
#include "BuildConfig.h"
#include "core/RunState.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Fills a Shared with chosen values, calls Init_Setting on it and checks which fields are reset
// and which survive. The first test makes an empty temporary folder the current one, because
// AppDir is expected to name the folder the call was made in.
class TestRunState : public QObject {
    Q_OBJECT
private slots:
    void defaults() {
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        Shared shared;
        // The values set before the call are the opposite of the expected ones, so a field that
        // Init_Setting skipped would show up.
        shared.Setting.CRCode = FlagClear;
        shared.Setting.COMResponse = FlagSet;
        shared.State.ErrFlag = FlagSet;
        shared.State.Busy = FlagSet;
        shared.State.CareerCount = 3;
        shared.State.CareerFile[2] = "/x.hex";
        Init_Setting(shared);
        // Restored before the first check, since a failing QCOMPARE leaves the method at once and
        // the temporary folder is removed on the way out.
        QDir::setCurrent(before);

        const InterfaceSetting& s = shared.Setting;
        QCOMPARE(s.Interface, uint8_t(1));
        QCOMPARE(s.COMPort, uint8_t(1));
        QCOMPARE(s.LPTPort, uint8_t(1));
        QCOMPARE(s.COMBaud, int16_t(192));
        QCOMPARE(s.COMParity, uint8_t(0));
        QCOMPARE(s.COMBitLen, uint8_t(8));
        QCOMPARE(s.CRCode, FlagSet);
        QCOMPARE(s.COMResponse, FlagClear);
        QCOMPARE(s.LANSendPort, int16_t(9100));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(s.LANPrnIP[i], BuildConfig::DefaultPrinterIp[i]);
        QCOMPARE(s.VirtualLPT, FlagClear);

        const RunState& r = shared.State;
        QCOMPARE(r.FirmwarePath, QString(""));
        QCOMPARE(r.BlockSize, 0);
        QCOMPARE(r.ErrFlag, FlagClear);
        QCOMPARE(r.Busy, FlagClear);
        QCOMPARE(r.CareerCount, uint8_t(0));
        for (const QString& f : r.CareerFile)
            QCOMPARE(f, QString(""));
        // Canonical paths resolve symbolic links, so two spellings of the same temporary folder
        // still compare equal.
        QCOMPARE(QDir(r.AppDir).canonicalPath(), QDir(dir.path()).canonicalPath());
    }

    // Each field gets a recognisable value other than zero, so that clearing it would be noticed.
    void leavesDerivedAndStartUpFieldsAlone() {
        Shared shared;
        shared.State.Starting = FlagSet;
        shared.Setting.LPTBase = 0x278;
        shared.State.LastStatus = 0x58;
        shared.State.ErrCode = 7;
        Init_Setting(shared);
        QCOMPARE(shared.State.Starting, FlagSet);
        QCOMPARE(shared.Setting.LPTBase, int16_t(0x278));
        QCOMPARE(shared.State.LastStatus, 0x58);
        QCOMPARE(shared.State.ErrCode, uint8_t(7));
    }
};

QTEST_APPLESS_MAIN(TestRunState)
#include "tst_run_state.moc"
