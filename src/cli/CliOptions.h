// The console loader's command line: commands, link options and switches read into one
// request, or the reason the line cannot be used; and the --help text. One table says which
// options there are, which commands and links they go with, and how --help describes them.
#pragma once

#include "run/LinkTargets.h"
#include "transports/SerialTransport.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

enum class CliCommand { None, Load, Stamp, ClearNv, Check, Ports, Station };

// The command line's request; its link options are a LinkRequest.
struct CliRequest : LinkRequest {
    CliCommand command = CliCommand::None;
    bool help = false;
    bool version = false;
    QString file;            // load, check, station
    QString serialNo;        // load --serial-no, stamp: the first target's number
    QString ledger;          // load, stamp, station --ledger: gives the numbers
    QString series;          // --series: the ledger's series, by its first number
    bool nvBitImage = false; // clear-nv bit-image; otherwise the user area
    bool json = false;
    bool force = false;
    QString expectCrc32;      // load, station --expect-crc32: the approved image CRC-32, upper case
    bool whenPlugged = false; // station --when-plugged: plugging the printer in starts its load
    SerialWrite serialWrite = SerialWrite::Auto;
};

struct ParsedCommandLine {
    std::optional<CliRequest> request;
    QString error; // why there is no request
};

// Reads the arguments after the program name. Options may stand before or after a command's
// arguments, as "--name value" or "--name=value"; "--" ends them. Refused: an option that does
// not go with the command or the link kind, one given twice that names no printer, options
// that contradict each other, and serial numbers that would not count on across the batch.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// The --help text: commands, options and exit codes.
QString usageText();
