// Any bytes as a settings file: the reader never crashes or hangs, and whatever it accepts
// keeps every field inside its allowed values.
#include "core/RunState.h"
#include "settings/SettingsFile.h"

#include <QBuffer>

#include <cstdlib>

namespace {
bool oneOf(int v, std::initializer_list<int> allowed) {
    for (int a : allowed)
        if (v == a)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    Shared shared;
    Init_Setting(shared);
    readSettingsRecord(in, shared);

    const InterfaceSetting& s = shared.Setting;
    if (!oneOf(s.Interface, {1, 2, 3, 4}) || !oneOf(s.COMPort, {1, 2, 3, 4}) ||
        !oneOf(s.LPTPort, {1, 2, 3}) ||
        !oneOf(s.COMBaud, {24, 48, 96, 144, 192, 288, 384, 576, 1152}) ||
        !oneOf(s.COMParity, {0, 1, 2}) || !oneOf(s.COMBitLen, {7, 8}))
        std::abort();
    if (shared.State.CareerCount > CareerSize)
        std::abort();
    return 0;
}
