/*
 * Turns the simulator's argument list into a SimOptions, or into nothing plus one sentence in
 * *error. The same option objects go to the parser that reads the command line and to the one that
 * prints the help. parseSimOptions takes the values in a fixed order and returns at the first bad
 * one, so a single mistake is reported at a time. Plain numbers are read by number() and the
 * listening address by parseLanAddress, which also works without a parser.
 */
#include "sim/SimOptions.h"

#include "sim/SampleFirmware.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <limits>

namespace {
// These objects double as keys: isSet() and value() look an option up by its name, so no name is
// typed again in the parsing below.
const QCommandLineOption
    LanOption("lan",
              "Listen for the LAN link on HOST:PORT, a loopback address "
              "(default 127.0.0.1:9100; port 0 picks a free one from 1024 to 9999).",
              "HOST:PORT");
const QCommandLineOption FifoOption(
    "lpt-fifo",
    "Read the parallel device file: the FIFO at PATH, made if missing (point VANTELLO_LPT1 at it).",
    "PATH");
const QCommandLineOption PtyOption(
    "pty", "Take the serial link on a pseudo-terminal and log its path (point VANTELLO_COM1 at it; "
           "the program needs the tests' tty shim preloaded for DSR).");
const QCommandLineOption ReplyOption("reply",
                                     "Answer every command frame with 41h on the serial line.");
const QCommandLineOption NoReplyOption("no-reply",
                                       "Answer nothing on the serial line, even with --reply.");
const QCommandLineOption WrongReplyOption("wrong-reply",
                                          "Answer every command frame with the byte XX (two hex "
                                          "digits) instead of 41h on the serial line.",
                                          "XX");
const QCommandLineOption JsonOption("json", "Also write the report as JSON to FILE.", "FILE");
const QCommandLineOption NeverReadyOption("never-ready", "Never ready: read nothing.");
const QCommandLineOption BusyOption("busy-after", "Turn busy for good after BYTES bytes.", "BYTES");
const QCommandLineOption DropOption("drop-after-lines", "Drop a LAN connection after N lines.",
                                    "N");
const QCommandLineOption RefuseOption("refuse-connections", "Refuse every LAN connection.");
const QCommandLineOption NeverReadOption("accept-never-read",
                                         "Accept LAN connections but never read them.");
const QCommandLineOption ReadRateOption("read-rate",
                                        "Read a LAN connection steadily at BYTES_PER_S bytes a "
                                        "second.",
                                        "BYTES_PER_S");
const QCommandLineOption PauseOption("pause-after",
                                     "Stop reading a LAN connection for SECONDS once BYTES bytes "
                                     "have been read (once per connection), as a printer that "
                                     "erases its flash.",
                                     "BYTES:SECONDS");
const QCommandLineOption
    SampleOption("write-sample",
                 "Write a sample firmware file to FILE, print its image CRC-32 and end.", "FILE");
const QCommandLineOption
    SampleSizeOption("sample-size",
                     "Image bytes of the sample firmware (default 16384, a 39,992-byte file).",
                     "BYTES");
const QCommandLineOption HelpOption(QStringList{"h", "help"}, "Show this help.");

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "Simulated Orbeka receipt printer: takes a firmware load over the LAN link, the "
        "parallel device file and a serial line on a pseudo-terminal, and reports what it "
        "received when stopped (Ctrl+C, SIGTERM).");
    // An option must be in this list to be recognised; one that is only defined above is refused
    // on the command line as unknown.
    parser.addOptions({LanOption, FifoOption, PtyOption, ReplyOption, NoReplyOption,
                       WrongReplyOption, JsonOption, NeverReadyOption, BusyOption, DropOption,
                       RefuseOption, NeverReadOption, ReadRateOption, PauseOption, SampleOption,
                       SampleSizeOption, HelpOption});
}

// Reads an option's value as a whole number from lowest to highest, both included. Empty text,
// letters after the digits and numbers beyond 64 bits get the same message as a value out of
// range. Callers test isSet() first, because an option not given reads as empty text and would be
// refused.
std::optional<qint64> number(const QCommandLineParser& parser, const QCommandLineOption& option,
                             qint64 lowest, qint64 highest, QString* error) {
    bool ok = false;
    const qint64 value = parser.value(option).toLongLong(&ok);
    // A failed conversion yields 0, which --busy-after accepts as a value, so the range test alone
    // would let bad text through.
    if (ok && value >= lowest && value <= highest)
        return value;
    *error = QStringLiteral("--%1 needs a whole number from %2 to %3")
                 .arg(option.names().first())
                 .arg(lowest)
                 .arg(highest);
    return std::nullopt;
}
} // namespace

std::optional<LanAddress> parseLanAddress(const QString& text, QString* error) {
    // The last colon is the separator because an IPv6 address has colons of its own: "[::1]:9100"
    // splits into "[::1]" and "9100". With no colon the index is -1 and both halves are the whole
    // text, so a lone "9100" would pass as host and port but for the colon test below.
    const qsizetype colon = text.lastIndexOf(':');
    QString host = text.left(colon);
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    bool portOk = false;
    // Read wider than a port so that 70000 arrives as 70000 and is refused; the cast to quint16 at
    // the end then loses nothing.
    const uint port = text.mid(colon + 1).toUInt(&portOk);
    if (colon < 0 || host.isEmpty() || !portOk || port > 65535) {
        *error = QStringLiteral("--lan needs HOST:PORT, not \"%1\"").arg(text);
        return std::nullopt;
    }
    // QHostAddress parses address literals and looks up no names, so "localhost" is mapped here,
    // to the IPv4 loopback. Any other name gives a null address, which is not loopback and is
    // turned down below.
    const QHostAddress address = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                                     ? QHostAddress(QHostAddress::LocalHost)
                                     : QHostAddress(host);
    if (!address.isLoopback()) {
        *error = QStringLiteral("--lan: %1 is not a loopback address; the simulator listens "
                                "only where no other machine can reach it")
                     .arg(host);
        return std::nullopt;
    }
    return LanAddress{address, static_cast<quint16>(port)};
}

std::optional<SimOptions> parseSimOptions(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    addOptions(parser);
    // parse() only records a mistake, where process() would print it and end the program; the
    // message and the exit code stay with the caller.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error =
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return std::nullopt;
    }

    SimOptions options;
    // Help is only noted here and the other options are still checked, so --help next to a bad
    // value ends in the error.
    options.help = parser.isSet(HelpOption);
    if (parser.isSet(LanOption)) {
        const auto lan = parseLanAddress(parser.value(LanOption), error);
        if (!lan)
            return std::nullopt;
        options.lan = *lan;
    }
    // An option not given reads as an empty string, which main takes as "do without": no parallel
    // file, no JSON report, no sample.
    options.lptFifo = parser.value(FifoOption);
    options.pty = parser.isSet(PtyOption);
    options.jsonFile = parser.value(JsonOption);
    options.writeSample = parser.value(SampleOption);
    if (parser.isSet(SampleSizeOption)) {
        const auto size = number(parser, SampleSizeOption, 1, SampleFirmwareMaxSize, error);
        if (!size)
            return std::nullopt;
        options.sampleSize = static_cast<int>(*size);
    }

    Misbehaviour& m = options.misbehaviour;
    m.neverReady = parser.isSet(NeverReadyOption);
    m.refuseConnections = parser.isSet(RefuseOption);
    m.acceptNeverRead = parser.isSet(NeverReadOption);
    m.noReply = parser.isSet(NoReplyOption);
    if (parser.isSet(WrongReplyOption)) {
        const QString text = parser.value(WrongReplyOption);
        // With two hex digits assured, toInt() below needs no ok flag: "15" becomes 21 and "ff"
        // 255. The pattern also turns down a sign or an 0x prefix, which toInt() would accept.
        if (!QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{2}$")).match(text).hasMatch()) {
            *error = QStringLiteral("--wrong-reply needs a byte as two hex digits, not \"%1\"")
                         .arg(text);
            return std::nullopt;
        }
        m.wrongReplyByte = text.toInt(nullptr, 16);
    }
    // A wrong answer is still an answer.
    options.reply = parser.isSet(ReplyOption) || m.wrongReplyByte >= 0;
    if (parser.isSet(BusyOption)) {
        const auto bytes = number(parser, BusyOption, 0, std::numeric_limits<qint64>::max(), error);
        if (!bytes)
            return std::nullopt;
        m.busyAfterBytes = *bytes;
    }
    if (parser.isSet(DropOption)) {
        // The least is 1 because TcpFace takes a limit of 0 as no limit; the upper bound keeps the
        // cast to int exact.
        const auto lines = number(parser, DropOption, 1, std::numeric_limits<int>::max(), error);
        if (!lines)
            return std::nullopt;
        m.dropAfterLines = static_cast<int>(*lines);
    }
    if (parser.isSet(ReadRateOption)) {
        // A rate of 0 would mean full speed to TcpFace, so it is refused.
        const auto rate = number(parser, ReadRateOption, 1, std::numeric_limits<int>::max(), error);
        if (!rate)
            return std::nullopt;
        m.readRate = *rate;
    }
    if (parser.isSet(PauseOption)) {
        // The digit counts serve as range checks: 15 digits fit a qint64, and 99999 seconds make
        // 99,999,000 ms, which fits an int. "4096:3" gives 4096 bytes and 3000 ms. Zero bytes is
        // valid and pauses a connection before its first read.
        const QRegularExpressionMatch pause =
            QRegularExpression(QStringLiteral("^(\\d{1,15}):(\\d{1,5})$"))
                .match(parser.value(PauseOption));
        if (!pause.hasMatch()) {
            *error = QStringLiteral("--pause-after needs BYTES:SECONDS, not \"%1\"")
                         .arg(parser.value(PauseOption));
            return std::nullopt;
        }
        m.pauseAfterBytes = pause.captured(1).toLongLong();
        m.pauseMs = pause.captured(2).toInt() * 1000;
    }
    return options;
}

// helpText() needs only the registered options, so this also works after parseSimOptions has
// failed, as main uses it.
QString simUsage() {
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText();
}
