#include "cli/Ledger.h"

#include "cli/CliOptions.h"
#include "commands/SerialNumber.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString FormatName = QStringLiteral("vantello-ledger 1");
const QString DirectoryProblem = QStringLiteral("a directory, not a ledger");

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

LedgerError fileError(const QString& path, const QString& what) {
    return {QStringLiteral("%1: %2").arg(path, what)};
}

// A number a series can count on from: the last four characters are its counter.
bool isSeriesNumber(const QString& number) {
    if (!isSerialNumber(number) || number != number.trimmed())
        return false;
    for (const QChar c : number.right(4))
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The number after number, or nullopt where the counter would wrap from 9999 to 0000.
std::optional<QString> numberAfter(const QString& number) {
    const QString next = Next_Serial_No(number);
    if (next.endsWith(QStringLiteral("0000")))
        return std::nullopt;
    return next;
}

std::optional<QJsonObject> objectOf(QByteArrayView line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

using Fields = QList<std::pair<QString, QString>>;

// A string as JSON writes it, quoted and escaped: a one-element array is the plain way to have
// Qt do that.
QByteArray jsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2);
}

// One ledger line: a JSON object whose keys keep the order given, so a person reads the number
// first.
QByteArray lineOf(const Fields& fields) {
    QByteArray line;
    for (const auto& [key, value] : fields)
        line += (line.isEmpty() ? "{" : ",") + jsonString(key) + ':' + jsonString(value);
    return line + "}\n";
}

struct SeriesLine {
    QString series;
    QDateTime created;
    QString host;
};

std::optional<SeriesLine> parseSeriesLine(QByteArrayView line) {
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object || (*object)[u"format"].toString() != FormatName)
        return std::nullopt;
    SeriesLine series{(*object)[u"series"].toString(),
                      QDateTime::fromString((*object)[u"time"].toString(), Qt::ISODateWithMs),
                      (*object)[u"host"].toString()};
    if (!isSeriesNumber(series.series))
        return std::nullopt;
    return series;
}

std::optional<LedgerState> stateOf(const QString& word) {
    for (const LedgerState state :
         {LedgerState::Reserved, LedgerState::Stamped, LedgerState::Failed})
        if (ledgerStateWord(state) == word)
            return state;
    return std::nullopt;
}

std::optional<LedgerEntry> parseEntry(QByteArrayView line) {
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object)
        return std::nullopt;
    const std::optional<LedgerState> state = stateOf((*object)[u"state"].toString());
    LedgerEntry entry;
    entry.number = (*object)[u"number"].toString();
    entry.time = QDateTime::fromString((*object)[u"time"].toString(), Qt::ISODateWithMs);
    if (!state || entry.number.isEmpty() || !entry.time.isValid())
        return std::nullopt;
    entry.state = *state;
    entry.host = (*object)[u"host"].toString();
    entry.target = (*object)[u"target"].toString();
    entry.firmware = {(*object)[u"file"].toString(), (*object)[u"file_crc32"].toString(),
                      (*object)[u"forced"].toString()};
    return entry;
}

Fields fieldsOf(const LedgerEntry& entry) {
    Fields fields{{QStringLiteral("number"), entry.number},
                  {QStringLiteral("state"), ledgerStateWord(entry.state)},
                  {QStringLiteral("time"), ledgerTimeText(entry.time)},
                  {QStringLiteral("host"), entry.host},
                  {QStringLiteral("target"), entry.target},
                  {QStringLiteral("file"), entry.firmware.file},
                  {QStringLiteral("file_crc32"), entry.firmware.crc32}};
    // Only a forced load has the key, so every other line stays as it was.
    if (!entry.firmware.forced.isEmpty())
        fields.append({QStringLiteral("forced"), entry.firmware.forced});
    return fields;
}

// The line of an event that happens now.
QByteArray eventLine(const QString& number, LedgerState state, const QString& host,
                     const QString& target, const LedgerFirmware& firmware) {
    return lineOf(
        fieldsOf({number, state, QDateTime::currentDateTimeUtc(), host, target, firmware}));
}

// Each number's state as its last line gives it.
QHash<QString, LedgerState> lastStates(const QList<LedgerEntry>& entries) {
    QHash<QString, LedgerState> last;
    for (const LedgerEntry& entry : entries)
        last.insert(entry.number, entry.state);
    return last;
}

// A descriptor that is closed, and so unlocked, when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

bool writeAll(int fd, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

// An open ledger, locked, with its whole text read, or why it could not be.
struct LockedLedger {
    std::unique_ptr<FileHandle> file;
    QByteArray text;
    SeriesLine series;
    std::optional<LedgerError> error;
};

// Opens the file (read-write for an exclusive lock, read-only for a shared one), locks it,
// reads it and checks its series line. Nothing is ever written to a file refused here.
LockedLedger openLocked(const QString& path, bool exclusive) {
    LockedLedger ledger;
    // O_NONBLOCK: opening a FIFO someone names by mistake must not hang.
    const int flags = (exclusive ? O_RDWR | O_APPEND : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            ledger.error =
                fileError(path, QStringLiteral("no such ledger (vantello-cli ledger init "
                                               "makes one)"));
        else if (error == EISDIR)
            ledger.error = fileError(path, DirectoryProblem);
        else
            ledger.error =
                fileError(path, QStringLiteral("cannot be opened: ") + systemError(error));
        return ledger;
    }
    ledger.file = std::make_unique<FileHandle>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ledger.error = fileError(path, S_ISDIR(info.st_mode)
                                           ? DirectoryProblem
                                           : QStringLiteral("not a regular file, not a ledger"));
        return ledger;
    }
    while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            ledger.error =
                fileError(path, QStringLiteral("cannot be locked: ") + systemError(errno));
            return ledger;
        }
    }
    QFile reader;
    if (!reader.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        ledger.error = fileError(path, QStringLiteral("cannot be read: ") + reader.errorString());
        return ledger;
    }
    ledger.text = reader.readAll();
    if (reader.error() != QFileDevice::NoError) {
        ledger.error = fileError(path, QStringLiteral("cannot be read: ") + reader.errorString());
        return ledger;
    }
    const qsizetype firstEnd = ledger.text.indexOf('\n');
    const std::optional<SeriesLine> series =
        firstEnd < 0 ? std::nullopt : parseSeriesLine(QByteArrayView(ledger.text).first(firstEnd));
    if (!series) {
        ledger.error = fileError(path, QStringLiteral("not a Vantello ledger (its first line is "
                                                      "not a series line)"));
        return ledger;
    }
    ledger.series = *series;
    return ledger;
}

QString tornLineWarning(const QString& path) {
    return QStringLiteral("%1: the last line is incomplete (a write was interrupted) and is "
                          "ignored")
        .arg(path);
}

// The length of the text up to and with its last line end: what follows is a torn line.
qsizetype completeLength(const QByteArray& text) {
    return text.lastIndexOf('\n') + 1;
}

// The number of the last "reserved" line: lines are appended in the order numbers are handed
// out, so it is the highest number issued. nullopt when none has been issued.
std::optional<QString> lastReserved(QByteArrayView complete) {
    qsizetype end = complete.size() - 1; // the last line's '\n'
    while (end > 0) {
        const qsizetype start = complete.first(end).lastIndexOf('\n') + 1;
        if (start == 0)
            return std::nullopt; // the series line
        const std::optional<LedgerEntry> entry = parseEntry(complete.sliced(start, end - start));
        if (entry && entry->state == LedgerState::Reserved)
            return entry->number;
        end = start - 1;
    }
    return std::nullopt;
}

// Appends the lines under the lock the ledger holds and flushes them to disk; on a failure the
// file is cut back to where it was, as far as the disk lets it. fdatasync writes the data and
// the file's new length, all that reading the lines back needs, and skips the times.
std::optional<LedgerError> appendDurably(const QString& path, LockedLedger& ledger,
                                         const QByteArray& lines, QStringList& warnings) {
    const int fd = ledger.file->fd();
    const qsizetype complete = completeLength(ledger.text);
    if (complete < ledger.text.size()) {
        warnings << tornLineWarning(path);
        if (::ftruncate(fd, complete) != 0)
            return fileError(path, QStringLiteral("cannot be written: ") + systemError(errno));
    }
    if (!writeAll(fd, lines) || ::fdatasync(fd) != 0) {
        const int error = errno;
        if (::ftruncate(fd, complete) == 0)
            ::fdatasync(fd);
        return fileError(path, QStringLiteral("cannot be written: ") + systemError(error));
    }
    return std::nullopt;
}

// Makes sure the folder's entry for a new file is on disk too.
void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

QString ledgerStateWord(LedgerState state) {
    switch (state) {
    case LedgerState::Reserved:
        return QStringLiteral("reserved");
    case LedgerState::Stamped:
        return QStringLiteral("stamped");
    case LedgerState::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString ledgerTimeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject LedgerEntry::json() const {
    QJsonObject object;
    for (const auto& [key, value] : fieldsOf(*this))
        object.insert(key, value);
    return object;
}

Ledger::Ledger(QString path, QString host) : path_(std::move(path)), host_(std::move(host)) {}

QString Ledger::defaultHost() {
    return QSysInfo::machineHostName();
}

LedgerReservation Ledger::reserve(const QStringList& targets, const LedgerFirmware& firmware) {
    LedgerReservation reservation;
    LockedLedger ledger = openLocked(path_, true);
    if (ledger.error) {
        reservation.error = ledger.error;
        return reservation;
    }
    const std::optional<QString> last =
        lastReserved(QByteArrayView(ledger.text).first(completeLength(ledger.text)));
    std::optional<QString> number = last ? numberAfter(*last) : ledger.series.series;
    QByteArray lines;
    QStringList numbers;
    for (const QString& target : targets) {
        if (!number) {
            const QString end = ledger.series.series.chopped(4) + QStringLiteral("9999");
            reservation.error = fileError(
                path_, QStringLiteral("series %1 has %2 of the %3 number(s) asked for left: it "
                                      "ends at %4, since counting on would wrap to %5 and issue "
                                      "numbers again; start a new series (vantello-cli ledger "
                                      "init NEWFILE --first NUMBER)")
                           .arg(ledger.series.series, QString::number(numbers.size()),
                                QString::number(targets.size()), end,
                                end.chopped(4) + QStringLiteral("0000")));
            return reservation;
        }
        numbers << *number;
        lines += eventLine(*number, LedgerState::Reserved, host_, target, firmware);
        number = numberAfter(*number);
    }
    reservation.error = appendDurably(path_, ledger, lines, reservation.warnings);
    if (!reservation.error)
        reservation.numbers = numbers;
    return reservation;
}

std::optional<LedgerError> Ledger::record(const QString& number, LedgerState outcome,
                                          const QString& target, const LedgerFirmware& firmware) {
    LockedLedger ledger = openLocked(path_, true);
    if (ledger.error)
        return ledger.error;
    QStringList warnings;
    return appendDurably(path_, ledger, eventLine(number, outcome, host_, target, firmware),
                         warnings);
}

std::optional<LedgerError> initLedger(const QString& path, const QString& first,
                                      const QString& host) {
    const QString number = first.trimmed();
    if (!isSerialNumber(first))
        return LedgerError{QStringLiteral("first number \"%1\" is not 7 to 10 printable ASCII "
                                          "characters")
                               .arg(first)};
    if (!isSeriesNumber(number))
        return LedgerError{QStringLiteral("first number \"%1\" does not end in four digits: its "
                                          "series could not count on")
                               .arg(first)};
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return fileError(path, QStringLiteral("already exists; a new series needs a new file"));

    // The series line goes into a file of its own first, which then gets the ledger's name in
    // one step: no process ever sees a ledger without its series line, and an existing file is
    // never replaced.
    const QString folder = QFileInfo(path).absolutePath();
    QByteArray pattern = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fileError(path, QStringLiteral("cannot be made: ") + systemError(errno));
    const FileHandle file(fd);
    const QByteArray line =
        lineOf({{QStringLiteral("format"), FormatName},
                {QStringLiteral("series"), number},
                {QStringLiteral("time"), ledgerTimeText(QDateTime::currentDateTimeUtc())},
                {QStringLiteral("host"), host}});
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int error = 0;
    if (::fchmod(fd, 0666 & ~mask) != 0 || !writeAll(fd, line) || ::fsync(fd) != 0 ||
        ::link(pattern.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    ::unlink(pattern.constData());
    if (error == EEXIST)
        return fileError(path, QStringLiteral("already exists; a new series needs a new file"));
    if (error != 0)
        return fileError(path, QStringLiteral("cannot be made: ") + systemError(error));
    syncFolder(folder);
    return std::nullopt;
}

std::optional<QString> LedgerContents::next() const {
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        if (it->state == LedgerState::Reserved)
            return numberAfter(it->number);
    return series;
}

qsizetype LedgerContents::count(LedgerState state) const {
    const QHash<QString, LedgerState> last = lastStates(entries);
    return std::count(last.cbegin(), last.cend(), state);
}

QList<LedgerEntry> LedgerContents::unconfirmed() const {
    const QHash<QString, LedgerState> last = lastStates(entries);
    QList<LedgerEntry> open;
    for (const LedgerEntry& entry : entries)
        if (entry.state == LedgerState::Reserved &&
            last.value(entry.number) == LedgerState::Reserved)
            open << entry;
    return open;
}

QList<LedgerEntry> LedgerContents::since(const QDateTime& moment) const {
    QList<LedgerEntry> lines;
    for (const LedgerEntry& entry : entries)
        if (entry.time >= moment)
            lines << entry;
    return lines;
}

LedgerContents readLedger(const QString& path) {
    LedgerContents contents;
    const LockedLedger ledger = openLocked(path, false);
    if (ledger.error) {
        contents.error = ledger.error;
        return contents;
    }
    contents.series = ledger.series.series;
    contents.created = ledger.series.created;
    contents.host = ledger.series.host;
    const qsizetype complete = completeLength(ledger.text);
    const QList<QByteArray> lines = ledger.text.first(complete).split('\n');
    // The series line is the first, and the text ends with a line end: the last part is empty.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        if (const std::optional<LedgerEntry> entry = parseEntry(lines[i]))
            contents.entries << *entry;
        else
            contents.warnings << QStringLiteral("%1: line %2 is damaged and ignored")
                                     .arg(path, QString::number(i + 1));
    }
    if (complete < ledger.text.size())
        contents.warnings << tornLineWarning(path);
    return contents;
}
