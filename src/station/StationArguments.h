// vantello-station's command line: a job file to open, or a job given with the console station's
// own options ("fw.hex --ledger L --lan 10.0.0.21 --lan 10.0.0.22 ..."), so that a launcher or
// a script can open a board without a job file.
#pragma once

#include "station/StationJob.h"

#include <QStringList>

#include <optional>

// Neither a job file nor a job (no arguments): the window asks for a job file.
struct StationStart {
    QString jobFile;               // a job file to open
    std::optional<StationJob> job; // a job given by its options, its image approved at start
    QString error;                 // why the line cannot be used
    bool help = false;
};

// Reads the arguments after the program name. With no option, the one argument is a job file;
// with options it is the firmware file, whose image CRC-32 is approved as it stands now. The
// link options may be repeated and mixed; --baud, --parity and --data-bits set every serial
// link's line (19200, none, 8 as the console's), --when-plugged marks every USB and serial link.
StationStart parseStationArguments(const QStringList& arguments);

// The --help text.
QString stationUsageText();
