// The two records every part of the program shares: how the printer is attached
// (InterfaceSetting) and what the current run is doing (RunState). One instance of each,
// held together in Shared, read and written directly.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

// A 16-bit flag: set (-1, all bits one) or clear (0). Readers only ask whether it is set.
using Flag = int16_t;
inline constexpr Flag FlagSet = -1;
inline constexpr Flag FlagClear = 0;
inline bool isSet(Flag f) {
    return f != FlagClear;
}

// Values of InterfaceSetting::Interface.
enum InterfaceKind : uint8_t {
    InterfaceSerial = 1,
    InterfaceParallel = 2,
    InterfaceUsb = 3,
    InterfaceLan = 4,
};

struct InterfaceSetting {
    uint8_t Interface = 0;             // 1 serial, 2 parallel, 3 USB, 4 LAN
    uint8_t COMPort = 0;               // 1..4: COM1..COM4
    uint8_t LPTPort = 0;               // 1..3: LPT1..LPT3
    int16_t COMBaud = 0;               // baud rate / 100
    uint8_t COMParity = 0;             // 0 none, 1 odd, 2 even
    uint8_t COMBitLen = 0;             // 7 or 8 data bits; one stop bit always
    Flag CRCode = FlagClear;           // send CR before the LF of each firmware line
    int16_t LPTBase = 0;               // I/O base of the parallel port, derived from LPTPort
    Flag COMResponse = FlagClear;      // check the printer's 41h reply on the serial line
    int16_t LANSendPort = 0;           // TCP port of the printer
    std::array<int16_t, 4> LANPrnIP{}; // IPv4 octets, first to fourth
    Flag VirtualLPT = FlagClear;       // parallel link writes to the device file

    bool operator==(const InterfaceSetting&) const = default;
};

inline constexpr int CareerSize = 5;

struct RunState {
    QString FirmwarePath;  // the file START sends, or ""
    int32_t BlockSize = 0; // file length / 100 + 110; 0 while no file is selected
    Flag Starting = FlagClear;
    int32_t LastStatus = 0; // last parallel status read, masked with F8h
    Flag ErrFlag = FlagClear;
    uint8_t ErrCode = 0;                        // failure code of the port opening in progress
    Flag Busy = FlagClear;                      // a load sequence is running
    QString AppDir;                             // folder of the settings file
    std::array<QString, CareerSize> CareerFile; // CareerFile[0] is entry 1, the most recent
    uint8_t CareerCount = 0;

    bool operator==(const RunState&) const = default;
};

struct Shared {
    InterfaceSetting Setting;
    RunState State;
};

// Base register address of parallel port LPTPort (1: 378h, 2: 278h, 3: 3BCh).
int16_t lptBase(uint8_t lptPort);

// Puts both records into their default state. Starting, LPTBase, LastStatus and ErrCode are
// left as they are; AppDir becomes the current working directory.
void Init_Setting(Shared& shared);
