// Bytes as the printer sees them, for the simulator's tests: command frames with a test
// access string, the stamp image and the two NV clear printouts.
#pragma once

#include <QByteArray>

inline const QByteArray Access("TEST-ACCESS-00017");

inline QByteArray frame(const char* letters, const QByteArray& access = Access) {
    return QByteArray("\x1b\x5a") + letters + access;
}

inline const QByteArray EnterFlash = frame("CR") + frame("LP");
inline const QByteArray StampImage("S00E000052202020202020204D4F54CF\n"
                                   "S20B0FFFD0303358303030319A\n"
                                   "S804050000F6\n");
inline const QByteArray BitImagePrintout =
    QByteArray::fromHex("1D2F000A0A") + "NVBI CLEAR" + QByteArray(5, '\n');
inline const QByteArray UserPrintout =
    QByteArray::fromHex("1B25011B74FF8081828384858687881B25000A0A") + "NVUSER CLEAR" +
    QByteArray(5, '\n');
