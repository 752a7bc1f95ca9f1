/*
 * Translates interface settings into the text a user reads, and baud text back into its code. The
 * summary takes the caption of the interface kind and adds detail rows for that kind alone. Only
 * applyLinkParameters changes a setting; the other functions just compute values.
 */
#include "settings/InterfaceSummary.h"

#include "core/Numbers.h"

namespace {
const QString CrLf = QStringLiteral("\r\n");
}

// Splits off the last three digits: 1152 gives "115200", then "115" and "200". A code must be at
// least 10 to leave a digit before the comma. The product is an int, so it may exceed the int16_t
// range.
QString baudRateCommaText(int16_t code) {
    const QString rate = QString::number(code * 100);
    return rate.left(rate.size() - 3) + u',' + rate.right(3);
}

// Compares whole texts, so a rate with a blank or a leading zero does not match.
std::optional<int16_t> baudCodeOf(const QString& text) {
    for (const int16_t code : BaudCodes)
        if (text == QString::number(code * 100) || text == baudRateCommaText(code))
            return code;
    return std::nullopt;
}

QString interfaceCaption(uint8_t kind) {
    switch (kind) {
    case InterfaceSerial:
        return QStringLiteral("Serial I/F");
    case InterfaceParallel:
        return QStringLiteral("Parallel I/F");
    case InterfaceUsb:
        return QStringLiteral("USB I/F");
    case InterfaceLan:
        return QStringLiteral("LAN I/F");
    }
    return QString();
}

InterfaceSummary interfaceSummaryText(const InterfaceSetting& s) {
    InterfaceSummary out{interfaceCaption(s.Interface), QString()};
    switch (s.Interface) {
    case InterfaceSerial:
        // The baud code is a hundredth of the rate, so "00" is appended as text. Parity picks one
        // letter of "NOE": 0, 1 and 2 give N, O and E, so no parity with 8 bits ends in "N,8,1".
        out.selIFInfo = QStringLiteral("COM") + QString::number(s.COMPort) + u':' + CrLf +
                        signedText(s.COMBaud) + QStringLiteral("00bps   ") +
                        QStringLiteral("NOE").mid(s.COMParity, 1) + u',' +
                        QString::number(s.COMBitLen) + QStringLiteral(",1");
        if (isSet(s.COMResponse))
            out.selIFInfo += CrLf + QStringLiteral("(Response check)");
        break;
    case InterfaceParallel:
        out.selIFInfo = QStringLiteral("LPT") + QString::number(s.LPTPort) + QStringLiteral(": (") +
                        QString::number(lptBase(s.LPTPort), 16).toUpper() + QStringLiteral("h)");
        if (isSet(s.VirtualLPT))
            out.selIFInfo += CrLf + CrLf + QStringLiteral("(Virtual LPT)");
        break;
    case InterfaceLan:
        out.selIFInfo = QStringLiteral(" Printer IP=") + QString::number(s.LANPrnIP[0]) + u'.' +
                        QString::number(s.LANPrnIP[1]) + u'.' + QString::number(s.LANPrnIP[2]) +
                        u'.' + QString::number(s.LANPrnIP[3]) + CrLf +
                        QStringLiteral(" Send Port=") + QString::number(s.LANSendPort);
        break;
    // USB has no details to show, so its information text stays empty.
    default:
        break;
    }
    return out;
}

void applyLinkParameters(InterfaceSetting& setting, const ApplyLineSettings& applyLineSettings) {
    if (setting.Interface == InterfaceParallel)
        setting.LPTBase = lptBase(setting.LPTPort);
    // Calling an empty std::function throws, so it is tested first and a caller may pass none.
    if (setting.Interface == InterfaceSerial && applyLineSettings)
        applyLineSettings(setting);
}
