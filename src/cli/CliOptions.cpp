/*
 * Turns the console program's arguments into a CliRequest, or into one sentence saying what is
 * wrong with them. optionTable() is the centre: the parser's options, the check of what goes with
 * which command, the search for the link kind and the sections of --help all come from its rows.
 * requestOf() runs the steps in an order that matters, since the ledger must be known before the
 * arguments are counted and the link kind before the serial options are judged. A step returns an
 * empty string for success; the first message ends the work and the half-filled request is
 * dropped.
 */
#include "cli/CliOptions.h"

#include "cli/CommandTable.h"
#include "commands/SerialNumbering.h"
#include "core/ApprovedImage.h"
#include "core/Numbers.h"
#include "production/PgLedger.h"
#include "settings/InterfaceSummary.h"

#include <QCommandLineParser>
#include <QHash>

#include <algorithm>

namespace {
// Gives each command its own bit, so a set of commands is one unsigned and membership is a single
// AND. The enum's value is the shift count and must stay below the number of bits in an unsigned.
constexpr unsigned bitOf(CliCommand command) {
    return 1u << static_cast<unsigned>(command);
}
// Stamp and ClearNv need a link but send no firmware file, so they are missing from LoadCommands
// below and refuse options such as --force.
constexpr unsigned LinkCommands = bitOf(CliCommand::Load) | bitOf(CliCommand::Stamp) |
                                  bitOf(CliCommand::ClearNv) | bitOf(CliCommand::Station);
// The commands that load a firmware file.
constexpr unsigned LoadCommands = bitOf(CliCommand::Load) | bitOf(CliCommand::Station);
// Check and Ports appear in this set alone, which leaves --json as the one option they take
// besides --help and --version.
constexpr unsigned AllCommands = LinkCommands | bitOf(CliCommand::Check) | bitOf(CliCommand::Ports);

// The --help section an option is listed in.
enum class Section { Links, SerialLine, Other };

// Holds the rules for one option as data. A new option needs a constant, a row here and the code
// that reads its value. The section is more than layout: applySerialLine() refuses any option of
// the SerialLine section on another kind of link.
struct OptionRow {
    QCommandLineOption option;
    Section section;
    unsigned commands; // the commands it goes with; 0: it stands alone (--help, --version)
    bool repeatable;   // once per printer
    LinkKind link;     // the link kind it names, or None
};

const QCommandLineOption LanOption("lan", "printer at IPv4 address HOST, TCP port PORT (9100)",
                                   "HOST[:PORT]");
const QCommandLineOption
    SerialOption("serial", "serial port: COM1..COM4 or a device such as /dev/ttyUSB0", "DEVICE");
const QCommandLineOption
    LptOption("lpt", "parallel device file: LPT1..LPT3 or a path such as /dev/lp0", "DEVICE");
const QCommandLineOption
    ParportOption("parport", "parallel port registers: LPT1..LPT3 or /dev/parportN", "DEVICE");
const QCommandLineOption UsbOption("usb",
                                   "USB printer: /dev/usb/lpN, its USB serial number or its USB "
                                   "port path (see ports)",
                                   "DEVICE");
const QCommandLineOption
    SettingsOption("settings", "take the link and its options from a Vantello.ini", "FILE");
const QCommandLineOption
    BaudOption("baud", "2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600 or 115200", "RATE");
const QCommandLineOption ParityOption("parity", "none, odd or even", "none|odd|even");
const QCommandLineOption DataBitsOption("data-bits", "7 or 8", "7|8");
const QCommandLineOption StopBitsOption("stop-bits", "the printer's line has 1 stop bit", "1");
const QCommandLineOption
    SerialWriteOption("serial-write",
                      "write the port a byte at a time (a UART), a line at a time (a USB "
                      "adapter), or as the port is (auto, the default)",
                      "byte|line|auto");
const QCommandLineOption ReplyOption("reply", "check the printer's reply after each command");
const QCommandLineOption CrOption("cr", "end each firmware line with CR LF (load)");
const QCommandLineOption NoCrOption("no-cr", "end each firmware line with LF alone (load)");
const QCommandLineOption
    SerialNoOption("serial-no",
                   "stamp NUMBER, 7 to 10 printable characters, after the load; the printers "
                   "get consecutive numbers in the order given",
                   "NUMBER");
const QCommandLineOption
    LedgerOption("ledger",
                 "take the numbers from a serial-number ledger in place of --serial-no and of "
                 "stamp's NUMBER, and record each printer's outcome (load, stamp, station): a "
                 "file or a PostgreSQL connection string",
                 "LEDGER");
const QCommandLineOption SeriesOption("series",
                                      "the series to use, by its first number, in a database "
                                      "ledger that holds several",
                                      "FIRST");
const QCommandLineOption ForceOption("force", "load a file that fails the check");
const QCommandLineOption
    ExpectCrcOption("expect-crc32",
                    "load only a file whose image CRC-32 (as check shows it) is HEX; another is "
                    "refused with exit 2 and nothing is sent",
                    "HEX");
const QCommandLineOption
    WhenPluggedOption("when-plugged",
                      "station: start each load when the printer is plugged in (a USB or serial "
                      "link), not on Enter; a printer is loaded again only once it has gone");
const QCommandLineOption JsonOption("json", "one JSON object per printer on stdout at the end");
const QCommandLineOption HelpOption(QStringList{"h", "help"}, "show this help");
const QCommandLineOption VersionOption("version", "show the version");

// Built at the first call and shared afterwards. The row order is the order within each --help
// section and also the order in which mistakes are looked for. Rows with no commands would fail
// misplacedOption() next to any command, but requestOf() answers --help and --version before it
// gets there.
const QList<OptionRow>& optionTable() {
    static const QList<OptionRow> table = {
        {LanOption, Section::Links, LinkCommands, true, LinkKind::Lan},
        {SerialOption, Section::Links, LinkCommands, true, LinkKind::Serial},
        {LptOption, Section::Links, LinkCommands, true, LinkKind::Lpt},
        {ParportOption, Section::Links, LinkCommands, true, LinkKind::Parport},
        {UsbOption, Section::Links, LinkCommands, true, LinkKind::Usb},
        {SettingsOption, Section::Links, LinkCommands, false, LinkKind::None},
        {BaudOption, Section::SerialLine, LinkCommands, false, LinkKind::None},
        {ParityOption, Section::SerialLine, LinkCommands, false, LinkKind::None},
        {DataBitsOption, Section::SerialLine, LinkCommands, false, LinkKind::None},
        {StopBitsOption, Section::SerialLine, LinkCommands, false, LinkKind::None},
        {SerialWriteOption, Section::SerialLine, LinkCommands, false, LinkKind::None},
        {ReplyOption, Section::SerialLine, LinkCommands, false, LinkKind::None},
        {CrOption, Section::Other, LoadCommands, false, LinkKind::None},
        {NoCrOption, Section::Other, LoadCommands, false, LinkKind::None},
        {SerialNoOption, Section::Other, bitOf(CliCommand::Load), false, LinkKind::None},
        {LedgerOption, Section::Other, LoadCommands | bitOf(CliCommand::Stamp), false,
         LinkKind::None},
        {SeriesOption, Section::Other, LoadCommands | bitOf(CliCommand::Stamp), false,
         LinkKind::None},
        {ForceOption, Section::Other, LoadCommands, false, LinkKind::None},
        {ExpectCrcOption, Section::Other, LoadCommands, false, LinkKind::None},
        {WhenPluggedOption, Section::Other, bitOf(CliCommand::Station), false, LinkKind::None},
        {JsonOption, Section::Other, AllCommands, false, LinkKind::None},
        {HelpOption, Section::Other, 0, false, LinkKind::None},
        {VersionOption, Section::Other, 0, false, LinkKind::None},
    };
    return table;
}

// "--lan", "-h": an option's name as typed.
QString dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The last name is the long one: {"h", "help"} gives "--help", and an option with one name gives
// that name.
QString longName(const QCommandLineOption& option) {
    return dashed(option.names().last());
}

// Case is ignored, so "Even" and "E" both give 2. Unknown text gives no value, which is distinct
// from code 0 for none.
std::optional<uint8_t> parityOf(const QString& text) {
    static const QHash<QString, uint8_t> parities = {
        {QStringLiteral("none"), 0}, {QStringLiteral("n"), 0},    {QStringLiteral("odd"), 1},
        {QStringLiteral("o"), 1},    {QStringLiteral("even"), 2}, {QStringLiteral("e"), 2}};
    const auto it = parities.find(text.toLower());
    return it == parities.end() ? std::nullopt : std::optional<uint8_t>(*it);
}

// The parser's own error text as one of ours: "Unknown option 'fast'." -> "unknown option
// 'fast'".
QString parserError(QString text) {
    if (text.endsWith(u'.'))
        text.chop(1);
    // An empty text has no first character to change.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// Each option once unless it names a printer, and only with the commands it goes with.
QString misplacedOption(const QCommandLineParser& parser, const QString& commandWord,
                        CliCommand command) {
    // The parser lists a name for each time an option was typed, in the spelling used, so a row's
    // count has to add up all its names.
    const QStringList given = parser.optionNames();
    for (const OptionRow& row : optionTable()) {
        const auto times = std::count_if(given.begin(), given.end(), [&](const QString& name) {
            return row.option.names().contains(name);
        });
        if (times == 0)
            continue;
        // Link options may repeat because each value is another printer; for the rest, a second
        // value would leave it unclear which one counts.
        if (times > 1 && !row.repeatable)
            return QStringLiteral("option %1 given twice").arg(longName(row.option));
        if ((row.commands & bitOf(command)) == 0)
            return QStringLiteral("option %1 does not apply to %2")
                .arg(longName(row.option), commandWord);
        // Catches "--ledger=" and the like. Later steps read an empty ledger, series or serial
        // number as not given, so the option would otherwise be ignored without a word. Flags have
        // no values and pass through this loop untouched.
        for (const QString& value : parser.values(row.option))
            if (value.isEmpty())
                return QStringLiteral("option %1 needs a value").arg(longName(row.option));
    }
    return {};
}

// Checks the command's arguments and moves them into the request.
QString applyArguments(const QStringList& operands, CliRequest& request) {
    // The caller has made sure that there is a first word and that it names a command.
    const QString command = operands.first();
    const QStringList rest = operands.mid(1);
    int wanted = 0;
    QString what;
    switch (request.command) {
    case CliCommand::Load:
    case CliCommand::Check:
    case CliCommand::Station:
        wanted = 1;
        what = QStringLiteral("FILE");
        break;
    case CliCommand::Stamp:
        // With a ledger the ledger gives the number.
        wanted = request.ledger.isEmpty() ? 1 : 0;
        what = QStringLiteral("NUMBER");
        break;
    case CliCommand::ClearNv:
        wanted = 1;
        what = QStringLiteral("bit-image or user");
        break;
    case CliCommand::Ports:
    case CliCommand::None:
        break;
    }
    // These two tests leave exactly the wanted number of words, so each rest.first() further down
    // has one to take.
    if (rest.size() < wanted)
        return QStringLiteral("%1 needs %2").arg(command, what);
    // The word at index wanted is the first one too many: "load a.txt b.txt" wants 1 and names
    // b.txt. For stamp with a ledger wanted is 0, so even a single NUMBER is refused here.
    if (rest.size() > wanted)
        return QStringLiteral("%1: unexpected argument %2").arg(command, rest.at(wanted));
    if (request.command == CliCommand::Load || request.command == CliCommand::Check ||
        request.command == CliCommand::Station) {
        request.file = rest.first();
    } else if (request.command == CliCommand::Stamp && wanted == 1) {
        request.serialNo = rest.first();
    } else if (request.command == CliCommand::ClearNv) {
        if (rest.first() != u"bit-image" && rest.first() != u"user")
            return QStringLiteral("clear-nv: %1 is not bit-image or user").arg(rest.first());
        // Only two words get this far, so false means user.
        request.nvBitImage = rest.first() == u"bit-image";
    }
    return {};
}

// The link options into the request: one kind, each value a printer.
QString applyLinks(const QCommandLineParser& parser, CliRequest& request) {
    // Giving no link option is not an error: linkKind and links are left alone. The values keep
    // the order typed, so "--lan A --lan B" makes A the first printer and B the second, the order
    // in which serial numbers are handed out.
    for (const OptionRow& row : optionTable()) {
        if (row.link == LinkKind::None || !parser.isSet(row.option))
            continue;
        // linkKind is set by the first row found, so a second row with a value means two kinds
        // were mixed. Several values of one kind share a row and do not come here.
        if (request.linkKind != LinkKind::None)
            return QStringLiteral("two link kinds at once: choose one of --lan, --serial, --lpt "
                                  "and --parport");
        request.linkKind = row.link;
        request.links = parser.values(row.option);
    }
    return {};
}

// The serial line's options into the request; they go with a serial link only.
QString applySerialLine(const QCommandLineParser& parser, CliRequest& request) {
    if (parser.isSet(BaudOption)) {
        request.baudCode = baudCodeOf(parser.value(BaudOption));
        if (!request.baudCode)
            return QStringLiteral("baud rate %1 is not one of 2400, 4800, 9600, 14400, 19200, "
                                  "28800, 38400, 57600, 115200")
                .arg(parser.value(BaudOption));
    }
    if (parser.isSet(ParityOption)) {
        request.parity = parityOf(parser.value(ParityOption));
        // This asks whether there is a value, not whether it is zero: "none" has code 0 and
        // passes.
        if (!request.parity)
            return QStringLiteral("parity %1 is not none, odd or even")
                .arg(parser.value(ParityOption));
    }
    if (parser.isSet(DataBitsOption)) {
        const QString bits = parser.value(DataBitsOption);
        if (bits != u"7" && bits != u"8")
            return QStringLiteral("data bits %1 are not 7 or 8").arg(bits);
        request.dataBits = static_cast<uint8_t>(bits.toInt());
    }
    // The value is checked but not stored, since 1 is the only one accepted.
    if (parser.isSet(StopBitsOption) && parser.value(StopBitsOption) != u"1")
        return QStringLiteral("stop bits %1: the printer's line has 1 stop bit")
            .arg(parser.value(StopBitsOption));
    if (parser.isSet(SerialWriteOption)) {
        static const QHash<QString, SerialWrite> ways = {
            {QStringLiteral("auto"), SerialWrite::Auto},
            {QStringLiteral("byte"), SerialWrite::Byte},
            {QStringLiteral("line"), SerialWrite::Line}};
        const QString way = parser.value(SerialWriteOption);
        // Tested before the lookup because value() returns a default SerialWrite for an unknown
        // key, which would turn a typing mistake into a setting. Unlike parity, these words must
        // be in lower case.
        if (!ways.contains(way))
            return QStringLiteral("serial write %1 is not byte, line or auto").arg(way);
        request.serialWrite = ways.value(way);
    }
    request.reply = parser.isSet(ReplyOption);

    // Remembers the first serial option in table order, not in the order typed, to name it in a
    // message. When no link option is given the kind of link is not known yet, so the option is
    // let through and its name stays in the request.
    for (const OptionRow& row : optionTable())
        if (row.section == Section::SerialLine && parser.isSet(row.option) &&
            request.serialLineOption.isEmpty())
            request.serialLineOption = longName(row.option);
    if (!request.serialLineOption.isEmpty() && request.linkKind != LinkKind::None &&
        request.linkKind != LinkKind::Serial)
        return QStringLiteral("option %1 applies to a serial link only")
            .arg(request.serialLineOption);
    return {};
}

// The numbers of a batch count on in the last four characters, one per printer: refused when
// those are not all digits (the count would start again from their leading digits) or the
// batch would pass 9999.
QString batchNumberingError(const QString& first, qsizetype printers) {
    // A single printer takes the number as it is, so its last characters may be letters.
    if (printers < 2)
        return {};
    const QString counter = first.trimmed().right(4);
    // Compares with '0' to '9' because QChar::isDigit() would also accept the digits of other
    // scripts.
    const bool digits =
        std::all_of(counter.begin(), counter.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits)
        return QStringLiteral("serial number %1 cannot count on across %2 printers: its last "
                              "four characters are not all digits")
            .arg(first)
            .arg(printers);
    // The first printer takes the number itself, hence the minus one: from 9998, two printers end
    // at 9999 and pass, while three would reach 10000 and are refused.
    if (counter.toInt() + printers - 1 > 9999)
        return QStringLiteral("serial numbers from %1 for %2 printers would pass 9999 and start "
                              "again at 0000")
            .arg(first)
            .arg(printers);
    return {};
}

// The request from a parser that has read the line; "" in error when it can be used.
CliRequest requestOf(const QCommandLineParser& parser, QString& error) {
    CliRequest request;
    request.help = parser.isSet(HelpOption);
    request.version = parser.isSet(VersionOption);
    // Returns before a command is asked for, so --help works alone and next to options that would
    // not fit together. An option the parser does not know has already failed by then.
    if (request.help || request.version)
        return request;
    const QStringList operands = parser.positionalArguments();
    if (operands.isEmpty()) {
        error = QStringLiteral("no command given (try --help)");
        return request;
    }
    // A word missing from the table comes back as None, the same value that stands for no command.
    request.command = commandWords().value(operands.first(), CliCommand::None);
    if (request.command == CliCommand::None) {
        error = QStringLiteral("unknown command %1").arg(operands.first());
        return request;
    }
    // Running first, this lets the later steps rely on a set option belonging to the command and
    // having a value that is not empty.
    error = misplacedOption(parser, operands.first(), request.command);
    request.ledger = parser.value(LedgerOption);
    request.series = parser.value(SeriesOption);
    if (error.isEmpty())
        error = applyArguments(operands, request);
    if (error.isEmpty())
        error = applyLinks(parser, request);
    if (error.isEmpty())
        error = applySerialLine(parser, request);
    if (!error.isEmpty())
        return request;
    if (parser.isSet(CrOption) && parser.isSet(NoCrOption)) {
        error = QStringLiteral("--cr and --no-cr exclude each other");
        return request;
    }
    // With neither option given, addCR keeps its initial state. Both together were refused above,
    // so --cr being absent here means --no-cr was typed.
    if (parser.isSet(CrOption) || parser.isSet(NoCrOption))
        request.addCR = parser.isSet(CrOption);
    request.settingsFile = parser.value(SettingsOption);
    request.json = parser.isSet(JsonOption);
    request.force = parser.isSet(ForceOption);
    request.whenPlugged = parser.isSet(WhenPluggedOption);
    if (parser.isSet(ExpectCrcOption)) {
        // Stored in upper case whatever was typed, so 0a1b2c3d becomes 0A1B2C3D; the message
        // quotes the text as the user wrote it.
        request.expectCrc32 = parser.value(ExpectCrcOption).toUpper();
        if (!isCrc32Text(request.expectCrc32)) {
            error = QStringLiteral("--expect-crc32 %1 is not a CRC-32 of 8 hex digits")
                        .arg(parser.value(ExpectCrcOption));
            return request;
        }
    }
    // The test matters for stamp: its NUMBER is already in serialNo, and assigning the value of an
    // absent option would wipe it. --serial-no goes with load alone, so the two sources never
    // meet.
    if (parser.isSet(SerialNoOption))
        request.serialNo = parser.value(SerialNoOption);
    // --serial-no does not apply to station, which leaves the ledger as its only source of
    // numbers.
    if (request.command == CliCommand::Station && request.ledger.isEmpty()) {
        error = QStringLiteral("station needs --ledger LEDGER");
        return request;
    }
    if (!request.series.isEmpty() && !isDatabaseLedger(request.ledger)) {
        error = QStringLiteral("--series chooses among the series of a database --ledger; a "
                               "ledger file holds one");
        return request;
    }
    // With a ledger there is no number on the command line to check, so both outcomes end here.
    // Every earlier failure has returned, so the error is still empty unless --serial-no was given
    // as well.
    if (!request.ledger.isEmpty()) {
        if (!request.serialNo.isEmpty())
            error = QStringLiteral("--ledger gives the numbers: no --serial-no with it");
        return request;
    }
    // Stamp is tested even when its number is empty, because stamp "" passes the count of
    // arguments. For load an empty number means that none was asked for. With no link option the
    // list of links is empty, and the batch is counted as one printer.
    if (!request.serialNo.isEmpty() || request.command == CliCommand::Stamp) {
        if (!isSerialNumber(request.serialNo))
            error = QStringLiteral("serial number \"%1\" is not 7 to 10 printable ASCII "
                                   "characters")
                        .arg(request.serialNo);
        else
            error =
                batchNumberingError(request.serialNo, std::max<qsizetype>(1, request.links.size()));
    }
    return request;
}

// One option's entry in --help: its names and value, then its description wrapped to 80
// columns beside them.
QString helpEntry(const QCommandLineOption& option) {
    // Descriptions start after 24 columns, which leaves 56 of the 80 for their words.
    constexpr int Column = 24;
    constexpr int Width = 80;
    QStringList names;
    for (const QString& name : option.names())
        names << dashed(name);
    QString text = QStringLiteral("  ") + names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += u' ' + option.valueName();
    // Marks where the current output line begins inside text, so text.size() - lineStart is that
    // line's width so far.
    qsizetype lineStart = 0;
    // Names that reach the description column get a line to themselves. "  --lan HOST[:PORT]" has
    // 19 characters and is padded with 5 spaces, while "  --serial-write byte|line|auto" has 31
    // and pushes its description to the next line. The limit includes 24 itself, as no gap would
    // be left.
    if (text.size() >= Column) {
        text += u'\n';
        lineStart = text.size();
    }
    text = text.leftJustified(lineStart + Column);
    bool lineEmpty = true;
    for (const QString& word : option.description().split(u' ')) {
        // The extra 1 is the space before the word, and a line of exactly 80 is still allowed. A
        // word too long for any line is placed on an empty one; without the lineEmpty test it
        // would first leave a blank line behind.
        if (!lineEmpty && text.size() - lineStart + 1 + word.size() > Width) {
            text += u'\n';
            lineStart = text.size();
            text += QString(Column, u' ');
            lineEmpty = true;
        }
        text += (lineEmpty ? QString() : QStringLiteral(" ")) + word;
        lineEmpty = false;
    }
    return text + u'\n';
}

// usageText() has to call this for each Section value, or the options of a new section would parse
// but not show in the help.
QString helpSection(Section section) {
    QString text;
    for (const OptionRow& row : optionTable())
        if (row.section == section)
            text += helpEntry(row.option);
    return text;
}
} // namespace

// One half of the result is filled: the request with an empty message, or a message with no
// request. The arguments come without the program's name, which is put in front for the parser.
ParsedCommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    for (const OptionRow& row : optionTable())
        parser.addOption(row.option);
    // The parser skips the first word, the program's name.
    if (!parser.parse(QStringList{QStringLiteral("vantello-cli")} + arguments))
        return {std::nullopt, parserError(parser.errorText())};
    QString error;
    CliRequest request = requestOf(parser, error);
    // Only the message decides, because requestOf() returns a request on failure too, filled as
    // far as it got.
    if (!error.isEmpty())
        return {std::nullopt, error};
    return {request, {}};
}

// Commands and options are generated at each call, but the exit codes are plain prose and have to
// be kept in step by hand with what the commands return.
QString usageText() {
    return QStringLiteral(
               "Usage: vantello-cli COMMAND [ARGUMENT] [OPTIONS]\n"
               "Loads firmware into Orbeka receipt printers, as the Vantello window's START "
               "does.\n"
               "\n"
               "Commands:\n") +
           commandsHelp() +
           QStringLiteral("\nLinks of load, stamp, clear-nv and station (one kind; each given "
                          "once per printer):\n") +
           helpSection(Section::Links) +
           QStringLiteral("With no link option the link is the one in Vantello's own settings "
                          "file.\n\nSerial line (a serial link only):\n") +
           helpSection(Section::SerialLine) + QStringLiteral("\nOther options:\n") +
           helpSection(Section::Other) +
           QStringLiteral(
               "\n"
               "Exit codes (with several printers the highest wins):\n"
               "  0    the command completed on every printer\n"
               "  1    a command failed on a printer after bytes may have reached it, or the\n"
               "       results could not be written to stdout\n"
               "  2    usage error or a file that fails the check: nothing was sent\n"
               "  3    a link could not be opened or another loader holds it: nothing was "
               "sent\n"
               "  4    no reply from the printer on the serial line (--reply)\n"
               "  130  stopped by Ctrl+C, SIGTERM or SIGHUP: no byte went out after the line "
               "in\n"
               "       progress, every link was closed; the printer may wait in flash mode\n");
}
