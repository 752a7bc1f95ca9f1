#include "commands/NvClear.h"

#include "core/HexPayload.h"

QByteArray nvPrintoutPayload(const QString& prefix, const QString& text) {
    return decodePairs(prefix) + text.toLatin1() + QByteArrayLiteral("\n\n\n\n\n");
}

void NvClear::MnuSetFMClearNVBI_Click() {
    // DB; GS / 0 prints the stored bit image, then two line feeds.
    Clear_NV_Area(QStringLiteral("4442"), QStringLiteral("1D2F000A0A"),
                  QStringLiteral("NVBI CLEAR"));
}

void NvClear::MnuSetFMClearNVUser_Click() {
    // EU; the user-defined characters 80h-88h from code table 255, then two line feeds.
    Clear_NV_Area(QStringLiteral("4555"),
                  QStringLiteral("1B25011B74FF8081828384858687881B25000A0A"),
                  QStringLiteral("NVUSER CLEAR"));
}

void NvClear::Clear_NV_Area(const QString& code, const QString& prefix, const QString& text) {
    const CommandGuard::Hold hold(guard_);
    if (!hold)
        return;
    pointer_.showHourglass();
    if (window_)
        window_->hideLoadTime();
    events_.stageStarted(LoadStage::NvClear);

    bool printed = false;
    if (link_.Open_Port()) {
        link_.Send_Command(code);
        if (!isSet(shared_.State.ErrFlag)) {
            pacer_.Wait_Time(5000);
            if (link_.Check_Ready()) {
                link_.sendDispatch(nvPrintoutPayload(prefix, text));
                // Done once the printer has taken the printout's last byte.
                link_.drainPort();
                printed = !isSet(shared_.State.ErrFlag);
            }
        }
    }
    events_.stageEnded(LoadStage::NvClear, printed);

    link_.Close_Port();
    pointer_.showDefault();
}
