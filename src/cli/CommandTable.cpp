/*
 * Holds the one table of commands from which the word lookup, the runner lookup and the help text
 * are all derived, so a new row reaches all three. A row without a runner appears in the help
 * only.
 */
#include "cli/CommandTable.h"

#include "cli/CheckCommand.h"
#include "cli/LinkCommand.h"
#include "cli/PortsCommand.h"
#include "cli/Station.h"

#include <QList>
#include <QStringList>

namespace {
struct CommandRow {
    // Lookups by command return the first match, so each runnable command needs a row of its own.
    CliCommand command; // None: a command that reads its own command line (ledger)
    QString word;
    QString arguments;   // as --help shows them after the word
    QStringList summary; // --help's lines about it
    // Null keeps the word out of commandWords().
    CommandRunner run;
};

// In the order --help lists them.
const QList<CommandRow>& commandTable() {
    // Built on the first call and kept until the program ends, so references to it stay valid.
    static const QList<CommandRow> table = {
        {CliCommand::Load,
         QStringLiteral("load"),
         QStringLiteral("FILE"),
         {QStringLiteral("check FILE, then put each printer into flash mode and send it")},
         runLinkCommand},
        {CliCommand::Stamp,
         QStringLiteral("stamp"),
         QStringLiteral("NUMBER"),
         {QStringLiteral("stamp only the serial number (\"Load only Serial No.\")")},
         runLinkCommand},
        {CliCommand::Station,
         QStringLiteral("station"),
         QStringLiteral("FILE --ledger LEDGER"),
         {QStringLiteral("load and stamp one printer after another at one link:"),
          QStringLiteral("Enter, or plugging it in (--when-plugged), for the next"),
          QStringLiteral("printer; q or Ctrl+C to end")},
         runStationCommand},
        {CliCommand::None,
         QStringLiteral("ledger"),
         QStringLiteral("init|show FILE"),
         {QStringLiteral("start or show a serial-number ledger (ledger --help)")},
         nullptr},
        {CliCommand::ClearNv,
         QStringLiteral("clear-nv"),
         QStringLiteral("bit-image|user"),
         {QStringLiteral("clear the NV bit image or the NV user area")},
         runLinkCommand},
        {CliCommand::Check,
         QStringLiteral("check"),
         QStringLiteral("FILE"),
         {QStringLiteral("check a firmware file; no link is used")},
         runCheckCommand},
        {CliCommand::Ports,
         QStringLiteral("ports"),
         {},
         {QStringLiteral("list the serial and parallel ports and USB printers, and their access")},
         runPortsCommand}};
    return table;
}

// Where a command's description begins in --help; a longer synopsis stands on a line of its
// own.
constexpr qsizetype SummaryColumn = 24;
} // namespace

// Filled once from the rows that have a runner. "ledger" has none and is therefore not found here.
const QHash<QString, CliCommand>& commandWords() {
    static const QHash<QString, CliCommand> words = [] {
        QHash<QString, CliCommand> words;
        for (const CommandRow& row : commandTable())
            if (row.run)
                words.insert(row.word, row.command);
        return words;
    }();
    return words;
}

// Null means that there is nothing to run: None meets the ledger row's null runner, and a command
// without a row falls through to the same answer.
CommandRunner commandRunner(CliCommand command) {
    for (const CommandRow& row : commandTable())
        if (row.command == command)
            return row.run;
    return nullptr;
}

QString commandsHelp() {
    // As wide as the synopsis column, so continued summary lines start under the first one.
    const QString indent(SummaryColumn, u' ');
    QString text;
    for (const CommandRow& row : commandTable()) {
        QString synopsis = QStringLiteral("  ") + row.word;
        if (!row.arguments.isEmpty())
            synopsis += u' ' + row.arguments;
        // Strictly shorter, so at least one space separates the synopsis from its description. "
        // ledger init|show FILE" has 23 characters and is padded to 24; "  clear-nv
        // bit-image|user" has 25, so its description moves to the next line, behind the indent.
        text += synopsis.size() < SummaryColumn ? synopsis.leftJustified(SummaryColumn)
                                                : synopsis + u'\n' + indent;
        // The indent goes between summary lines only, since the first one already stands at the
        // column. The station's three lines thus align, and each row ends with a single newline.
        text += row.summary.join(u'\n' + indent) + u'\n';
    }
    return text;
}
