#include "cli/CliOptions.h"

#include "commands/SerialNumber.h"
#include "core/Numbers.h"
#include "settings/InterfaceSummary.h"

#include <QHash>

namespace {
struct Arguments {
    QStringList words;
    qsizetype next = 0;
    bool atEnd() const { return next >= words.size(); }
};

// The value of an option: after "=" in the same word, else the next word.
std::optional<QString> optionValue(const QString& word, Arguments& args, QString& error) {
    const qsizetype eq = word.indexOf(u'=');
    if (eq >= 0)
        return word.mid(eq + 1);
    if (args.atEnd()) {
        error = QStringLiteral("option %1 needs a value").arg(word);
        return std::nullopt;
    }
    return args.words[args.next++];
}

std::optional<int16_t> baudCodeOf(const QString& text) {
    for (const int16_t code : BaudCodes)
        if (text == QString::number(code * 100))
            return code;
    return std::nullopt;
}

std::optional<uint8_t> parityOf(const QString& text) {
    static const QHash<QString, uint8_t> parities = {
        {QStringLiteral("none"), 0}, {QStringLiteral("n"), 0},    {QStringLiteral("odd"), 1},
        {QStringLiteral("o"), 1},    {QStringLiteral("even"), 2}, {QStringLiteral("e"), 2}};
    const auto it = parities.find(text.toLower());
    return it == parities.end() ? std::nullopt : std::optional<uint8_t>(*it);
}

std::optional<SerialWrite> serialWriteOf(const QString& text) {
    static const QHash<QString, SerialWrite> ways = {{QStringLiteral("auto"), SerialWrite::Auto},
                                                     {QStringLiteral("byte"), SerialWrite::Byte},
                                                     {QStringLiteral("line"), SerialWrite::Line}};
    const auto it = ways.find(text);
    return it == ways.end() ? std::nullopt : std::optional<SerialWrite>(*it);
}

LinkKind linkKindOf(const QString& name) {
    if (name == u"--lan")
        return LinkKind::Lan;
    if (name == u"--serial")
        return LinkKind::Serial;
    if (name == u"--lpt")
        return LinkKind::Lpt;
    if (name == u"--parport")
        return LinkKind::Parport;
    return LinkKind::None;
}

// Applies one option; false with the reason in error when it cannot be used.
bool applyOption(const QString& word, Arguments& args, CliRequest& request, QString& error) {
    const QString name = word.left(word.indexOf(u'='));
    const bool hasInlineValue = word.contains(u'=');
    const auto flag = [&](bool& target) {
        if (hasInlineValue) {
            error = QStringLiteral("option %1 takes no value").arg(name);
            return false;
        }
        target = true;
        return true;
    };
    if (name == u"--help" || name == u"-h")
        return flag(request.help);
    if (name == u"--version")
        return flag(request.version);
    if (name == u"--json")
        return flag(request.json);
    if (name == u"--force")
        return flag(request.force);
    if (name == u"--reply")
        return flag(request.reply);
    if (name == u"--cr" || name == u"--no-cr") {
        bool on = false;
        if (!flag(on))
            return false;
        request.addCR = name == u"--cr";
        return true;
    }

    const LinkKind kind = linkKindOf(name);
    const bool known = kind != LinkKind::None || name == u"--settings" || name == u"--baud" ||
                       name == u"--parity" || name == u"--data-bits" || name == u"--stop-bits" ||
                       name == u"--serial-no" || name == u"--serial-write";
    if (!known) {
        error = QStringLiteral("unknown option %1").arg(name);
        return false;
    }
    const std::optional<QString> value = optionValue(word, args, error);
    if (!value)
        return false;
    if (value->isEmpty()) {
        error = QStringLiteral("option %1 needs a value").arg(name);
        return false;
    }

    if (kind != LinkKind::None) {
        if (request.linkKind != LinkKind::None && request.linkKind != kind) {
            error = QStringLiteral("two link kinds at once: choose one of --lan, --serial, "
                                   "--lpt and --parport");
            return false;
        }
        request.linkKind = kind;
        request.links << *value;
    } else if (name == u"--settings") {
        request.settingsFile = *value;
    } else if (name == u"--serial-no") {
        request.serialNo = *value;
    } else if (name == u"--baud") {
        request.baudCode = baudCodeOf(*value);
        if (!request.baudCode) {
            error = QStringLiteral("baud rate %1 is not one of 2400, 4800, 9600, 14400, 19200, "
                                   "28800, 38400, 57600, 115200")
                        .arg(*value);
            return false;
        }
    } else if (name == u"--parity") {
        request.parity = parityOf(*value);
        if (!request.parity) {
            error = QStringLiteral("parity %1 is not none, odd or even").arg(*value);
            return false;
        }
    } else if (name == u"--serial-write") {
        const std::optional<SerialWrite> way = serialWriteOf(*value);
        if (!way) {
            error = QStringLiteral("serial write %1 is not byte, line or auto").arg(*value);
            return false;
        }
        request.serialWrite = *way;
    } else if (name == u"--data-bits") {
        if (*value != u"7" && *value != u"8") {
            error = QStringLiteral("data bits %1 are not 7 or 8").arg(*value);
            return false;
        }
        request.dataBits = static_cast<uint8_t>(value->toInt());
    } else if (*value != u"1") {
        // --stop-bits: the serial line always has one stop bit.
        error = QStringLiteral("stop bits %1: the printer's line has 1 stop bit").arg(*value);
        return false;
    }
    return true;
}

CliCommand commandOf(const QString& word) {
    static const QHash<QString, CliCommand> commands = {
        {QStringLiteral("load"), CliCommand::Load},
        {QStringLiteral("stamp"), CliCommand::Stamp},
        {QStringLiteral("clear-nv"), CliCommand::ClearNv},
        {QStringLiteral("check"), CliCommand::Check},
        {QStringLiteral("ports"), CliCommand::Ports}};
    return commands.value(word, CliCommand::None);
}

// Checks the command's arguments and moves them into the request.
bool applyArguments(const QStringList& operands, CliRequest& request, QString& error) {
    const QString command = operands.first();
    const QStringList rest = operands.mid(1);
    int wanted = 0;
    QString what;
    switch (request.command) {
    case CliCommand::Load:
    case CliCommand::Check:
        wanted = 1;
        what = QStringLiteral("FILE");
        break;
    case CliCommand::Stamp:
        wanted = 1;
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
    if (rest.size() < wanted) {
        error = QStringLiteral("%1 needs %2").arg(command, what);
        return false;
    }
    if (rest.size() > wanted) {
        error = QStringLiteral("%1: unexpected argument %2").arg(command, rest.at(wanted));
        return false;
    }
    if (request.command == CliCommand::Load || request.command == CliCommand::Check) {
        request.file = rest.first();
    } else if (request.command == CliCommand::Stamp) {
        if (!request.serialNo.isEmpty()) {
            error = QStringLiteral("stamp takes its number as its argument, not --serial-no");
            return false;
        }
        request.serialNo = rest.first();
    } else if (request.command == CliCommand::ClearNv) {
        if (rest.first() != u"bit-image" && rest.first() != u"user") {
            error = QStringLiteral("clear-nv: %1 is not bit-image or user").arg(rest.first());
            return false;
        }
        request.nvBitImage = rest.first() == u"bit-image";
    }
    return true;
}
} // namespace

bool isSerialNumber(const QString& number) {
    return serialNoPattern().match(number).hasMatch() && trimBlanks(number).size() >= 7;
}

ParsedCommandLine parseCommandLine(const QStringList& arguments) {
    CliRequest request;
    QStringList operands;
    Arguments args{arguments};
    QString error;
    bool optionsEnded = false;
    while (!args.atEnd()) {
        const QString word = args.words[args.next++];
        if (!optionsEnded && word == u"--") {
            optionsEnded = true;
        } else if (!optionsEnded && word.startsWith(u'-') && word.size() > 1) {
            if (!applyOption(word, args, request, error))
                return {std::nullopt, error};
        } else {
            operands << word;
        }
    }
    if (request.help || request.version)
        return {request, {}};
    if (operands.isEmpty())
        return {std::nullopt, QStringLiteral("no command given (try --help)")};
    request.command = commandOf(operands.first());
    if (request.command == CliCommand::None)
        return {std::nullopt, QStringLiteral("unknown command %1").arg(operands.first())};
    if (!applyArguments(operands, request, error))
        return {std::nullopt, error};
    if (!request.serialNo.isEmpty() || request.command == CliCommand::Stamp) {
        if (request.command != CliCommand::Load && request.command != CliCommand::Stamp)
            return {std::nullopt, QStringLiteral("--serial-no belongs to load")};
        if (!isSerialNumber(request.serialNo))
            return {std::nullopt, QStringLiteral("serial number \"%1\" is not 7 to 10 printable "
                                                 "ASCII characters")
                                      .arg(request.serialNo)};
    }
    return {request, {}};
}

QString usageText() {
    return QStringLiteral(
        "Usage: vantello-cli COMMAND [ARGUMENT] [OPTIONS]\n"
        "Loads firmware into Orbeka receipt printers, as the Vantello window's START does.\n"
        "\n"
        "Commands:\n"
        "  load FILE [--serial-no NUMBER]  check FILE, then put each printer into flash mode and\n"
        "                                  send it; with --serial-no also stamp the number\n"
        "  stamp NUMBER                    stamp only the serial number (\"Load only Serial "
        "No.\")\n"
        "  clear-nv bit-image|user         clear the NV bit image or the NV user area\n"
        "  check FILE                      check a firmware file; no link is used\n"
        "  ports                           list the serial and parallel ports and their access\n"
        "\n"
        "Links (give one kind; --lan and --serial may be given several times, one per printer):\n"
        "  --lan HOST[:PORT]     printer at IPv4 address HOST, TCP port PORT (9100)\n"
        "  --serial DEVICE       serial port: COM1..COM4 or a device such as /dev/ttyUSB0\n"
        "  --baud RATE           2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200\n"
        "  --parity none|odd|even    --data-bits 7|8    --stop-bits 1\n"
        "  --reply               check the printer's reply after each command (serial)\n"
        "  --serial-write byte|line|auto   write the serial port a byte at a time (a UART), a\n"
        "                        line at a time (a USB adapter), or as the port is (auto)\n"
        "  --lpt DEVICE          parallel device file: LPT1..LPT3 or a path such as /dev/lp0\n"
        "  --parport DEVICE      parallel port registers: LPT1..LPT3 or /dev/parportN\n"
        "  --cr, --no-cr         end each firmware line with CR LF, or with LF alone\n"
        "  --settings FILE       take the link and its options from a Vantello.ini\n"
        "With no link option the link is the one in Vantello's own settings file.\n"
        "\n"
        "Other options:\n"
        "  --serial-no NUMBER    7 to 10 printable characters; the printers get consecutive\n"
        "                        numbers in the order given\n"
        "  --force               load a file that fails the check\n"
        "  --json                one JSON object per printer on stdout at the end\n"
        "  --help, --version\n"
        "\n"
        "Exit codes (with several printers the highest wins):\n"
        "  0 all ok    1 a command failed on a printer    2 usage error or a file that fails\n"
        "  the check (nothing sent)    3 a link could not be opened    4 no reply from the\n"
        "  printer    130 interrupted (Ctrl+C or SIGTERM)\n");
}
