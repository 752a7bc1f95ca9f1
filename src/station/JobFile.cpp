/*
 * Turns a station job into "key = value" text and back, and moves that text to and from disk.
 * Writer and parser share the header constants and the spelling of links, so jobFileText and
 * parseJobFile have to change together. Both directions pass through jobProblem: the parser after
 * the last line, the writer before it touches the disk. Failures travel as text, in a JobRead
 * without a job or as the string writeJobFile returns.
 */
#include "station/JobFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <array>

namespace {
const QString Header = QStringLiteral("vantello-station job 1");
// The part of Header before its version number. A first line that starts with it but differs from
// Header counts as another version, so the two must keep this common start.
const QString HeaderStart = QStringLiteral("vantello-station job ");
const QString WhenPlugged = QStringLiteral("when-plugged");
// A kind missing from this list could still be written by linkText but would not be read back by
// parseLink.
constexpr std::array LinkKinds = {StationLinkKind::Lan, StationLinkKind::Serial,
                                  StationLinkKind::Lpt, StationLinkKind::Parport,
                                  StationLinkKind::Usb};

// Kind and device come first because parseLink takes those two by position. Spaces separate the
// words, which works because jobProblem refuses a device with whitespace in it.
QString linkText(const StationLink& link) {
    QStringList words{linkKindName(link.kind), link.device};
    if (!link.lineSettings.isEmpty())
        words << link.lineSettings;
    if (link.whenPlugged)
        words << WhenPlugged;
    return words.join(QLatin1Char(' '));
}

// "lan 10.0.0.21:9100", "serial /dev/ttyUSB0 115200,N,8,1 when-plugged": the link, or why not.
std::optional<StationLink> parseLink(const QString& text, QString& error) {
    const QStringList words =
        text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    StationLink link;
    const auto kind = std::find_if(LinkKinds.begin(), LinkKinds.end(), [&](StationLinkKind k) {
        return linkKindName(k) == words.value(0);
    });
    // An empty value ends here too: the word list is then empty, value(0) gives an empty string
    // and no kind has that name.
    if (kind == LinkKinds.end()) {
        error = QStringLiteral("\"%1\" is not a link: it starts with lan, serial, lpt, parport or "
                               "usb, then the device")
                    .arg(text);
        return std::nullopt;
    }
    link.kind = *kind;
    // A link without a second word gets an empty device here; jobProblem refuses it after the last
    // line.
    link.device = words.value(1);
    // The words after the device are told apart by content, not by place, so "serial /dev/ttyUSB0
    // when-plugged 115200,N,8,1" reads the same as with the last two words swapped. Whether the
    // line settings make sense is left to jobProblem.
    for (const QString& word : words.mid(2)) {
        if (word == WhenPlugged && !link.whenPlugged)
            link.whenPlugged = true;
        else if (link.kind == StationLinkKind::Serial && link.lineSettings.isEmpty())
            link.lineSettings = word;
        else {
            error = QStringLiteral("\"%1\" is not a setting of the link %2").arg(word, text);
            return std::nullopt;
        }
    }
    return link;
}

// A value that would not read back as written: a line break ends the line, and the reader
// trims each value.
QString unwritable(const StationJob& job) {
    // Only the free-text fields are looked at. The CRC and the links have stricter forms of their
    // own in jobProblem, which writeJobFile runs first.
    for (const QString& value : {job.firmware, job.ledger, job.series, job.log})
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
            value != value.trimmed())
            return QStringLiteral("\"%1\" cannot be written in a job file: it holds a line break "
                                  "or starts or ends with a space.")
                .arg(value);
    return {};
}
} // namespace

QByteArray jobFileText(const StationJob& job) {
    QStringList lines{Header, QStringLiteral("firmware = ") + job.firmware,
                      QStringLiteral("firmware-crc32 = ") + job.firmwareCrc32,
                      QStringLiteral("ledger = ") + job.ledger};
    // An empty series or log gets no line; the reader leaves a field without a line empty, so the
    // job comes back the same.
    if (!job.series.isEmpty())
        lines << QStringLiteral("series = ") + job.series;
    if (!job.log.isEmpty())
        lines << QStringLiteral("log = ") + job.log;
    lines << QStringLiteral("locked = ") + (job.locked ? "yes" : "no");
    for (const StationLink& link : job.links)
        lines << QStringLiteral("link = ") + linkText(link);
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

JobRead parseJobFile(const QByteArray& text) {
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    // Has to happen before the header test, which compares the first line untrimmed: with a CR
    // left on, a file saved with CR LF line ends would be taken for another version.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    const QString first = lines.value(0);
    // Tested before the general mismatch below, which would also catch it: "vantello-station job
    // 2" gets the version message, an empty file the other one.
    if (first.startsWith(HeaderStart) && first != Header)
        return {std::nullopt,
                QStringLiteral("it is a job file of another version of vantello-station (\"%1\"); "
                               "this version reads \"%2\"")
                    .arg(first, Header)};
    if (first != Header)
        return {std::nullopt,
                QStringLiteral("it is not a vantello-station job file: its first line is not "
                               "\"%1\"")
                    .arg(Header)};

    StationJob job;
    // Doubles as the list of known text keys. The pointers lead into the local job, so a value is
    // stored by writing through them.
    const QHash<QString, QString*> texts = {{QStringLiteral("firmware"), &job.firmware},
                                            {QStringLiteral("firmware-crc32"), &job.firmwareCrc32},
                                            {QStringLiteral("ledger"), &job.ledger},
                                            {QStringLiteral("series"), &job.series},
                                            {QStringLiteral("log"), &job.log}};
    QSet<QString> seen;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The reason is put in last, so a "%1" in the user's own text is not taken for a place
        // marker. Index 1 is the second line of the file, hence i + 1.
        const auto fail = [&](const QString& why) {
            return JobRead{std::nullopt, QStringLiteral("line %1: %2").arg(i + 1).arg(why)};
        };
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            return fail(QStringLiteral("\"%1\" is not a \"key = value\" line").arg(line));
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // The one key that may be repeated, so it is handled before the duplicate check. The links
        // keep the order of their lines.
        if (key == QLatin1String("link")) {
            QString error;
            const auto link = parseLink(value, error);
            if (!link)
                return fail(error);
            job.links << *link;
            continue;
        }
        // An unknown key is an error and not skipped, because the job has no field for it and the
        // next save would drop the line.
        if (!texts.contains(key) && key != QLatin1String("locked"))
            return fail(QStringLiteral("unknown key \"%1\"").arg(key));
        if (seen.contains(key))
            return fail(QStringLiteral("\"%1\" is given twice").arg(key));
        seen.insert(key);
        if (key != QLatin1String("locked"))
            *texts[key] = value;
        else if (value == QLatin1String("yes") || value == QLatin1String("no"))
            job.locked = value == QLatin1String("yes");
        else
            return fail(QStringLiteral("locked is yes or no, not \"%1\"").arg(value));
    }
    // Runs once the lines are all read, since keys may come in any order and a missing one shows
    // only now: a file without a ledger line fails here, with no line number in the message.
    if (const QString problem = jobProblem(job); !problem.isEmpty())
        return {std::nullopt, problem};
    return {job, {}};
}

JobRead readJobFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("%1: %2").arg(path, file.errorString())};
    JobRead read = parseJobFile(file.readAll());
    if (!read.job)
        read.error = QStringLiteral("%1: %2").arg(path, read.error);
    return read;
}

QString writeJobFile(const QString& path, const StationJob& job) {
    if (const QString problem = jobProblem(job); !problem.isEmpty())
        return problem;
    if (const QString problem = unwritable(job); !problem.isEmpty())
        return problem;
    // Another version's job, or another file altogether, is kept as it is.
    if (QFileInfo::exists(path)) {
        // This reads the old file by the full rules, so a file that cannot be opened or whose job
        // has a problem also blocks the save. A file that reads well is replaced, whatever job it
        // holds.
        if (const JobRead there = readJobFile(path); !there.job)
            return QStringLiteral("Not saved; the file there is left as it is: %1")
                .arg(there.error);
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(). The chain stops at
    // the first step that fails, so the old file stays and errorString() tells of that step.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jobFileText(job)) < 0 || !file.commit())
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return {};
}
