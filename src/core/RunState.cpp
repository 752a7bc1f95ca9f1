/*
 * Gives the shared records their starting values, a serial link on COM1, and maps a parallel port
 * number to its I/O base.
 */
#include "core/RunState.h"

#include "BuildConfig.h"

#include <QDir>

void Init_Setting(Shared& shared) {
    InterfaceSetting& s = shared.Setting;
    RunState& r = shared.State;

    r.FirmwarePath = "";
    r.BlockSize = 0;

    s.Interface = InterfaceSerial;
    s.COMPort = 1;
    s.LPTPort = 1;
    // Held in hundreds: 192 is 19200 baud.
    s.COMBaud = 192;
    s.COMParity = 0;
    s.COMBitLen = 8;

    r.ErrFlag = FlagClear;
    s.COMResponse = FlagClear;
    r.Busy = FlagClear;
    s.CRCode = FlagSet;

    r.AppDir = QDir::currentPath();

    r.CareerCount = 0;
    r.CareerFile.fill(QString(""));

    s.LANSendPort = 9100;
    for (int i = 0; i < 4; ++i)
        s.LANPrnIP[i] = BuildConfig::DefaultPrinterIp[i];

    s.VirtualLPT = FlagClear;
}

int16_t lptBase(uint8_t lptPort) {
    switch (lptPort) {
    case 2:
        return 0x278;
    case 3:
        return 0x3BC;
    // Port 1 lands here, and so does a number outside 1 to 3.
    default:
        return 0x378;
    }
}
