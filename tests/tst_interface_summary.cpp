// The interface summary in LblSelIF / LblSelIFInfo for each interface, and the link
// parameters: the derived parallel base and the hand-over of the serial line settings.
#include "settings/InterfaceSummary.h"

#include <QTest>

namespace {
InterfaceSetting defaults() {
    Shared shared;
    Init_Setting(shared);
    return shared.Setting;
}
} // namespace

Q_DECLARE_METATYPE(InterfaceSetting)

class TestInterfaceSummary : public QObject {
    Q_OBJECT
private slots:
    void texts_data() {
        QTest::addColumn<InterfaceSetting>("setting");
        QTest::addColumn<QString>("selIF");
        QTest::addColumn<QString>("selIFInfo");

        InterfaceSetting s = defaults();
        s.COMResponse = FlagSet;
        QTest::newRow("serial with response check")
            << s << "Serial I/F"
            << "COM1:\r\n 19200bps   N,8,1\r\n(Response check)";
        s = defaults();
        s.COMPort = 4;
        s.COMBaud = 24;
        s.COMParity = 2;
        s.COMBitLen = 7;
        QTest::newRow("serial COM4 2400 even 7") << s << "Serial I/F"
                                                 << "COM4:\r\n 2400bps   E,7,1";
        s.COMBaud = 1152;
        s.COMParity = 1;
        QTest::newRow("serial 115200 odd") << s << "Serial I/F"
                                           << "COM4:\r\n 115200bps   O,7,1";

        s = defaults();
        s.Interface = InterfaceParallel;
        QTest::newRow("parallel LPT1") << s << "Parallel I/F"
                                       << "LPT1: (378h)";
        s.LPTPort = 2;
        s.VirtualLPT = FlagSet;
        QTest::newRow("parallel LPT2 virtual") << s << "Parallel I/F"
                                               << "LPT2: (278h)\r\n\r\n(Virtual LPT)";
        s.LPTPort = 3;
        s.VirtualLPT = FlagClear;
        QTest::newRow("parallel LPT3") << s << "Parallel I/F"
                                       << "LPT3: (3BCh)";

        s = defaults();
        s.Interface = InterfaceUsb;
        QTest::newRow("USB") << s << "USB I/F"
                             << "";

        s = defaults();
        s.Interface = InterfaceLan;
        s.LANPrnIP = {10, 0, 0, 5};
        QTest::newRow("LAN") << s << "LAN I/F"
                             << " Printer IP=10.0.0.5\r\n Send Port=9100";
        s.LANPrnIP = {255, 255, 0, 192};
        s.LANSendPort = 0;
        QTest::newRow("LAN port 0") << s << "LAN I/F"
                                    << " Printer IP=255.255.0.192\r\n Send Port=0";
    }
    void texts() {
        QFETCH(InterfaceSetting, setting);
        QFETCH(QString, selIF);
        QFETCH(QString, selIFInfo);
        const InterfaceSummary summary = interfaceSummaryText(setting);
        QCOMPARE(summary.selIF, selIF);
        QCOMPARE(summary.selIFInfo, selIFInfo);
    }

    void parallelDerivesTheBase_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("base");
        QTest::newRow("LPT1") << 1 << 0x378;
        QTest::newRow("LPT2") << 2 << 0x278;
        QTest::newRow("LPT3") << 3 << 0x3BC;
    }
    void parallelDerivesTheBase() {
        QFETCH(int, port);
        QFETCH(int, base);
        InterfaceSetting s = defaults();
        s.Interface = InterfaceParallel;
        s.LPTPort = uint8_t(port);
        int applied = 0;
        applyLinkParameters(s, [&](const InterfaceSetting&) { ++applied; });
        QCOMPARE(s.LPTBase, int16_t(base));
        QCOMPARE(applied, 0);
    }

    void otherInterfacesLeaveTheBase() {
        for (uint8_t kind : {InterfaceSerial, InterfaceUsb, InterfaceLan}) {
            InterfaceSetting s = defaults();
            s.Interface = kind;
            s.LPTPort = 2;
            s.LPTBase = 0x3BC;
            applyLinkParameters(s, [](const InterfaceSetting&) {});
            QCOMPARE(s.LPTBase, int16_t(0x3BC));
        }
    }

    void serialHandsOverTheLineSettingsEveryTime() {
        InterfaceSetting s = defaults();
        s.COMBaud = 96;
        s.COMParity = 2;
        s.COMBitLen = 7;
        QList<InterfaceSetting> handed;
        const ApplyLineSettings apply = [&](const InterfaceSetting& given) { handed << given; };
        applyLinkParameters(s, apply);
        applyLinkParameters(s, apply); // nothing changed: handed over again
        QCOMPARE(handed.size(), 2);
        QCOMPARE(handed[1].COMBaud, int16_t(96));
        QCOMPARE(handed[1].COMParity, uint8_t(2));
        QCOMPARE(handed[1].COMBitLen, uint8_t(7));

        for (uint8_t kind : {InterfaceParallel, InterfaceUsb, InterfaceLan}) {
            s.Interface = kind;
            applyLinkParameters(s, apply);
        }
        QCOMPARE(handed.size(), 2);
    }
};

QTEST_APPLESS_MAIN(TestInterfaceSummary)
#include "tst_interface_summary.moc"
