/*
 * Sorts a command line into one of the outcomes of StationStart: help, nothing given, a job file
 * to open, a job built from options, or an error. Parsing and the help text both register their
 * options through addOptions, so the two cannot differ. A job built from options goes through the
 * serial line check, the link collection, the firmware approval and jobProblem, in that order, and
 * is handed over only when the error text is still empty.
 */
#include "station/StationArguments.h"

#include "settings/InterfaceSummary.h"

#include <QCommandLineParser>
#include <QHash>

namespace {
// Ties a link option to the kind of link it makes, so that registering the options and turning
// them into links run over the same table.
struct LinkOption {
    QCommandLineOption option;
    StationLinkKind kind;
};

const QList<LinkOption>& linkOptions() {
    static const QList<LinkOption> options = {
        {{"lan", "printer at IPv4 address HOST, TCP port PORT (9100)", "HOST[:PORT]"},
         StationLinkKind::Lan},
        {{"serial", "serial port: COM1..COM4 or a device such as /dev/ttyUSB0", "DEVICE"},
         StationLinkKind::Serial},
        {{"lpt", "parallel device file: LPT1..LPT3 or a path such as /dev/lp0", "DEVICE"},
         StationLinkKind::Lpt},
        {{"parport", "parallel port registers: LPT1..LPT3 or /dev/parportN", "DEVICE"},
         StationLinkKind::Parport},
        {{"usb", "USB printer: its USB serial number or its USB port path", "DEVICE"},
         StationLinkKind::Usb},
    };
    return options;
}

const QCommandLineOption LedgerOption("ledger",
                                      "the serial-number ledger: a file or a PostgreSQL "
                                      "connection string without a password",
                                      "LEDGER");
const QCommandLineOption SeriesOption("series", "the series to use in a database ledger", "FIRST");
const QCommandLineOption LogOption("log", "append each printer's JSON record to FILE", "FILE");
const QCommandLineOption BaudOption("baud", "the serial links' rate (19200)", "RATE");
const QCommandLineOption ParityOption("parity", "the serial links' parity (none)", "none|odd|even");
const QCommandLineOption DataBitsOption("data-bits", "the serial links' data bits (8)", "7|8");
const QCommandLineOption StopBitsOption("stop-bits", "the printer's line has 1 stop bit", "1");
const QCommandLineOption WhenPluggedOption("when-plugged",
                                           "start the USB and serial links' loads when the "
                                           "printer is plugged in");
const QCommandLineOption HelpOption(QStringList{"h", "help"}, "show this help");

void addOptions(QCommandLineParser& parser) {
    // Makes "-lan HOST" mean the same as "--lan HOST"; by default Qt would read it as the short
    // options l, a and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const LinkOption& link : linkOptions())
        parser.addOption(link.option);
    parser.addOptions({LedgerOption, SeriesOption, LogOption, BaudOption, ParityOption,
                       DataBitsOption, StopBitsOption, WhenPluggedOption, HelpOption});
    parser.addPositionalArgument("FILE", "a job file (line3.vjob), or the firmware file of a job "
                                         "given by its options");
}

// "19200,N,8,1" from the serial line options, or why they cannot be used.
QString serialLine(const QCommandLineParser& parser, QString& error) {
    const QString baud = parser.isSet(BaudOption) ? parser.value(BaudOption) : "19200";
    const QString parity = parser.value(ParityOption).toLower();
    const QString dataBits = parser.isSet(DataBitsOption) ? parser.value(DataBitsOption) : "8";
    // An absent option gives an empty parity and so N. The empty letter stands for a word that is
    // not known and is turned into an error below.
    const QString letter = parity.isEmpty() || parity == u"none" ? "N"
                           : parity == u"odd"                    ? "O"
                           : parity == u"even"                   ? "E"
                                                                 : "";
    if (!baudCodeOf(baud))
        error = QStringLiteral("--baud %1 is not a rate of the table").arg(baud);
    else if (letter.isEmpty())
        error = QStringLiteral("--parity is none, odd or even");
    else if (dataBits != u"7" && dataBits != u"8")
        error = QStringLiteral("--data-bits is 7 or 8");
    else if (parser.isSet(StopBitsOption) && parser.value(StopBitsOption) != u"1")
        error = QStringLiteral("--stop-bits: the printer's line has 1 stop bit");
    return QStringList{baud, letter, dataBits, "1"}.join(u',');
}
} // namespace

StationStart parseStationArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    addOptions(parser);
    StationStart start;
    // parse() skips the first entry as the program's name, so one is put in front. Unlike
    // process(), it returns on a bad option and does not end the program.
    if (!parser.parse(QStringList{"vantello-station"} + arguments)) {
        start.error = parser.errorText();
        return start;
    }
    // Comes before the file count, so that "--help" alone is not refused for lack of a file.
    start.help = parser.isSet(HelpOption);
    if (start.help)
        return start;
    const QStringList files = parser.positionalArguments();
    // Started from the desktop's menu: the window asks for the job file.
    if (arguments.isEmpty())
        return start;
    if (files.size() != 1) {
        start.error = QStringLiteral("give one job file, or a firmware file with its options");
        return start;
    }
    // A single option is enough to make the argument a firmware file: "line3.vjob --log x" is not
    // opened as a job file but refused below for want of a ledger and a link.
    if (parser.optionNames().isEmpty()) {
        start.jobFile = files.first();
        return start;
    }
    StationJob job;
    job.firmware = files.first();
    job.ledger = parser.value(LedgerOption);
    job.series = parser.value(SeriesOption);
    job.log = parser.value(LogOption);
    // Checked whether or not there is a serial link, so a bad --baud also stops a job with LAN
    // links only.
    const QString line = serialLine(parser, start.error);
    // The links in the order given, so that the tiles stand in that order.
    QHash<QString, qsizetype> taken;
    // optionNames() repeats a name for each use, while values() gives one option's values
    // together; taken counts how many of them are used up. For "--lan A --usb B --lan C" the names
    // are lan, usb, lan, and the links come out as A, B, C. This relies on each link option having
    // a single name.
    for (const QString& name : parser.optionNames())
        for (const LinkOption& link : linkOptions())
            if (link.option.names().contains(name)) {
                const bool serial = link.kind == StationLinkKind::Serial;
                job.links << StationLink{link.kind, parser.values(link.option)[taken[name]++],
                                         serial ? line : QString(),
                                         parser.isSet(WhenPluggedOption) &&
                                             (serial || link.kind == StationLinkKind::Usb)};
            }
    if (!start.error.isEmpty())
        return start;
    // jobProblem accepts a job without links, so a job file may have none; on the command line
    // that is refused here.
    if (job.links.isEmpty() || job.ledger.isEmpty()) {
        start.error = QStringLiteral("a job given by its options needs --ledger and a link option");
        return start;
    }
    // The firmware file is read only after the options have passed. Its CRC-32 at this moment
    // becomes the approved one.
    const ApprovedFirmware approved = approveFirmware(job.firmware);
    job.firmwareCrc32 = approved.crc32;
    start.error = approved.error;
    // Skipped after a failed approval, since the empty CRC would then hide the real reason behind
    // a message about hex digits.
    if (start.error.isEmpty())
        start.error = jobProblem(job);
    if (start.error.isEmpty())
        start.job = job;
    return start;
}

// Builds a parser only for its text; helpText() returns the string and neither prints nor exits.
QString stationUsageText() {
    QCommandLineParser parser;
    addOptions(parser);
    parser.setApplicationDescription(
        "The production desk's window: a tile per printer link, each loaded with the job's "
        "approved firmware and stamped with the ledger's next number.");
    return parser.helpText();
}
