// The interface tables (captions, baud codes, parallel port bases), the interface summary that
// the main window shows in LblSelIF / LblSelIFInfo after every Set > Interface, and the link
// parameters that the window sets from the settings at the same moment.
#pragma once

#include "core/RunState.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// Baud codes (rate / 100) in the order of the interface dialog's list.
inline constexpr std::array<int16_t, 9> BaudCodes = {24, 48, 96, 144, 192, 288, 384, 576, 1152};

// The rate of a baud code with its thousands comma: 96 -> "9,600", 1152 -> "115,200".
QString baudRateCommaText(int16_t code);

// The baud code of a rate written as in the baud table ("9600" or "9,600"); nullopt for a rate
// not in the table.
std::optional<int16_t> baudCodeOf(const QString& text);

// Caption of an interface kind: "Serial I/F", "Parallel I/F", "USB I/F", "LAN I/F".
QString interfaceCaption(uint8_t kind);

// The texts of LblSelIF and LblSelIFInfo; rows of the information are separated by CR LF.
struct InterfaceSummary {
    QString selIF;
    QString selIFInfo;
};

InterfaceSummary interfaceSummaryText(const InterfaceSetting& setting);

// Hands the serial line settings (COMBaud, COMParity, COMBitLen) to the serial transport.
using ApplyLineSettings = std::function<void(const InterfaceSetting&)>;

// The link parameters that follow the settings, set after every Set > Interface and at
// start-up: the parallel interface derives LPTBase from LPTPort, the serial one hands its line
// settings over. Other interfaces change nothing.
void applyLinkParameters(InterfaceSetting& setting, const ApplyLineSettings& applyLineSettings);
