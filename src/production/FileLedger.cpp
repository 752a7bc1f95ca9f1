#include "production/FileLedger.h"

#include "commands/SerialNumbering.h"
#include "platform/RetryingWrite.h"
#include "production/LedgerWaitNotice.h"
#include "production/Series.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
const QString FormatName = QStringLiteral("vantello-ledger 1");
const QString DirectoryProblem = QStringLiteral("a directory, not a ledger");
// A stop ends a wait for the lock only once the wait has lasted this long: a writer holds the
// lock for one append, so the outcome a stopped run comes to record is still written when the
// ledger is merely busy.
constexpr qint64 StopGraceMs = 500;
// The longest pause between two tries for the lock; the first pauses are shorter, so that
// writers queueing for each other's appends lose little time.
constexpr int LongestPollMs = 50;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

LedgerError fileError(const QString& path, const QString& what) {
    return {QStringLiteral("%1: %2").arg(path, what)};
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
    series.series = stampedNumber(series.series);
    return series;
}

std::optional<LedgerState> stateOf(QByteArrayView word) {
    for (const LedgerState state :
         {LedgerState::Reserved, LedgerState::Stamped, LedgerState::Failed})
        if (ledgerStateWord(state).toLatin1() == word)
            return state;
    return std::nullopt;
}

// The string values of an event line's keys; "" for a key missing or not a string.
struct LineFields {
    QByteArray number, state, time, host, target, file, crc32, forced, movedTo;

    QByteArray* field(QByteArrayView key) {
        const std::pair<QByteArrayView, QByteArray*> keys[] = {
            {"number", &number},    {"state", &state},   {"time", &time},
            {"host", &host},        {"target", &target}, {"file", &file},
            {"file_crc32", &crc32}, {"forced", &forced}, {"moved_to", &movedTo}};
        for (const auto& [name, value] : keys)
            if (key == name)
                return value;
        return nullptr;
    }
};

// A line as the ledger writes it: one flat JSON object whose values are strings of printable
// ASCII without escapes, each key once. Every line is read at every reservation, and the JSON
// parser takes some twenty times longer, so such a line is read here; nullopt for any other,
// which the parser then reads. The fields point into the line.
std::optional<LineFields> plainFields(QByteArrayView line) {
    LineFields fields;
    qsizetype at = 1;
    const auto string = [&]() -> std::optional<QByteArrayView> {
        if (at >= line.size() || line[at] != '"')
            return std::nullopt;
        const qsizetype start = ++at;
        for (; at < line.size() && line[at] != '"'; ++at)
            if (line[at] < 0x20 || line[at] > 0x7e || line[at] == '\\')
                return std::nullopt;
        if (at == line.size())
            return std::nullopt;
        return line.sliced(start, at++ - start);
    };
    if (line.size() < 2 || line.front() != '{' || line.back() != '}')
        return std::nullopt;
    while (true) {
        const std::optional<QByteArrayView> key = string();
        if (!key || at >= line.size() || line[at++] != ':')
            return std::nullopt;
        // A value ends before the closing brace at the latest, which ends the line.
        const std::optional<QByteArrayView> value = string();
        if (!value)
            return std::nullopt;
        if (QByteArray* field = fields.field(*key)) {
            if (!field->isNull())
                return std::nullopt; // a key twice: the parser decides which counts
            *field = QByteArray::fromRawData(value->data(), value->size());
        }
        if (at + 1 == line.size())
            return fields;
        if (line[at++] != ',')
            return std::nullopt;
    }
}

// The fields of a line that is a JSON object; nullopt for any other line.
std::optional<LineFields> lineFields(QByteArrayView line) {
    if (std::optional<LineFields> plain = plainFields(line))
        return plain;
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object)
        return std::nullopt;
    LineFields fields;
    for (auto it = object->begin(); it != object->end(); ++it)
        if (QByteArray* field = fields.field(it.key().toUtf8()))
            *field = it.value().toString().toUtf8();
    return fields;
}

int digitsAt(QByteArrayView text, qsizetype from, qsizetype count) {
    int value = 0;
    for (const char c : text.sliced(from, count)) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Whether a line could be the start of one the ledger writes, cut short by a crash: a flat JSON
// object of strings, not yet closed. A line that closes its object and goes on is not one.
bool couldBeTorn(QByteArrayView line) {
    if (line.isEmpty() || line.front() != '{')
        return false;
    // What comes next: a key, its colon, its value, then a comma or the closing brace.
    enum { Key, Colon, Value, After } expected = Key;
    for (qsizetype at = 1; at < line.size(); ++at) {
        const char c = line[at];
        if (expected == Key || expected == Value) {
            if (c != '"')
                return false;
            for (++at; at < line.size() && line[at] != '"'; ++at)
                if (line[at] == '\\')
                    ++at;
            expected = expected == Key ? Colon : After;
        } else if (expected == Colon) {
            if (c != ':')
                return false;
            expected = Value;
        } else if (c != ',') {
            return false;
        } else {
            expected = Key;
        }
    }
    return true;
}

// A moment as the ledger writes it ("2026-12-17T09:30:00.000Z") is read here, for speed; any
// other text as QDateTime reads ISO 8601.
QDateTime timeOf(QByteArrayView text) {
    if (text.size() == 24 && text[4] == '-' && text[7] == '-' && text[10] == 'T' &&
        text[13] == ':' && text[16] == ':' && text[19] == '.' && text[23] == 'Z') {
        const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
        const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2),
                         digitsAt(text, 20, 3));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    return QDateTime::fromString(QString::fromUtf8(text), Qt::ISODateWithMs);
}

// The counter of a number of the series: the series' text before its counter (in any case, as
// the printer upper-cases it), then four digits no lower than the first; -1 for any other.
int counterInSeries(QByteArrayView number, const QByteArray& series) {
    if (number.size() != series.size() ||
        qstrnicmp(number.data(), series.data(), series.size() - 4) != 0)
        return -1;
    const int counter = digitsAt(number, number.size() - 4, 4);
    return counter >= digitsAt(series, series.size() - 4, 4) ? counter : -1;
}

// The line of an event that happens now.
QByteArray eventLine(const QString& number, LedgerState state, const QString& host,
                     const QString& target, const LedgerFirmware& firmware) {
    return lineOf(
        LedgerEntry{number, state, QDateTime::currentDateTimeUtc(), host, target, firmware}
            .fields());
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

// An open ledger, locked, with its whole text read, or why it could not be (in its contents).
struct LockedLedger {
    std::unique_ptr<FileHandle> file;
    QByteArray text;
    LedgerContents contents;
    qsizetype whole = 0;  // the bytes a writer keeps: all but a torn last line
    bool unended = false; // the last line kept lacks its line end
    QString movedTo;      // where ledger import moved the series; "" while the file is live
    QDateTime movedAt;
};

LedgerError stoppedError(const QString& path, const QString& when) {
    return {fileError(path, QStringLiteral("stopped ") + when).message, true};
}

// Who holds the lock on the open file, as the kernel's list of locks names it.
QString lockHolder(int fd) {
    struct stat info {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (::fstat(fd, &info) != 0 || !locks.open(QIODevice::ReadOnly))
        return QStringLiteral("another process");
    // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF"; a waiter's line has "->" after "1:".
    const QByteArray file = QStringLiteral("%1:%2:%3")
                                .arg(major(info.st_dev), 2, 16, QChar(u'0'))
                                .arg(minor(info.st_dev), 2, 16, QChar(u'0'))
                                .arg(info.st_ino)
                                .toLatin1();
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(fields[4])));
            const QString command = name.open(QIODevice::ReadOnly)
                                        ? QString::fromLocal8Bit(name.readAll().trimmed())
                                        : QString();
            return QStringLiteral("process %1%2")
                .arg(QString::fromLatin1(fields[4]),
                     command.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(command));
        }
    }
    return QStringLiteral("another process");
}

// Takes the lock, trying again after a pause while another process holds it. The pauses run
// the event loop, so a stop signal reaches the stop request; after a while the wait says who
// holds the ledger.
std::optional<LedgerError> lock(const QString& path, int fd, bool exclusive,
                                const LedgerWait& wait) {
    QElapsedTimer waited;
    waited.start();
    LedgerWaitNotice notice(wait, path, QStringLiteral("the ledger"));
    int pauseMs = 1;
    while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return fileError(path, QStringLiteral("cannot be locked: ") + systemError(errno));
        if (wait.stopRequested() && waited.elapsed() >= StopGraceMs)
            return stoppedError(path, QStringLiteral("while another process held the ledger"));
        notice.waiting([fd] { return lockHolder(fd); });
        QEventLoop pause;
        QTimer::singleShot(pauseMs, &pause, &QEventLoop::quit);
        pause.exec();
        pauseMs = std::min(2 * pauseMs, LongestPollMs);
    }
    return std::nullopt;
}

QString tornLineWarning(const QString& path) {
    return QStringLiteral("%1: the last line is incomplete (a write was interrupted) and is "
                          "ignored")
        .arg(path);
}

QString movedText(const QString& path, const LockedLedger& ledger) {
    return QStringLiteral("%1: its series moved to the database %2 on %3 (vantello-cli ledger "
                          "import): the file hands out no number; use --ledger with the "
                          "database")
        .arg(path, ledger.movedTo, ledgerTimeText(ledger.movedAt));
}

QString damageText(const QString& path, const LedgerDamage& damage) {
    return QStringLiteral("%1: line %2 %3; no number is handed out until a person mends it")
        .arg(path, QString::number(damage.line), damage.problem);
}

// Reads the lines after the series line (which ends at from): the highest number they name,
// the damaged lines, and, when wanted, the entries. Blank lines are passed over. The last line
// may lack its line end: when it holds a whole JSON object (a hand edit, not a torn write) it
// counts as any other, and the next writer ends it; else it is a torn write, ignored with a
// warning, and the next writer cuts it off; a last line that holds a whole object and more text
// is damage. The line ledger import leaves says where the series went.
void readLines(const QString& path, qsizetype from, bool entriesWanted, LockedLedger& ledger) {
    LedgerContents& contents = ledger.contents;
    const QByteArrayView text(ledger.text);
    const QByteArray series = contents.series.toLatin1();
    int highest = -1;
    for (int lineNumber = 2; from < text.size(); ++lineNumber) {
        const qsizetype end = ledger.text.indexOf('\n', from);
        const bool last = end < 0;
        const QByteArrayView line = text.sliced(from, (last ? text.size() : end) - from);
        from += line.size() + 1;
        if (!last && line.trimmed().isEmpty())
            continue;
        const std::optional<LineFields> fields = lineFields(line);
        if (last && !fields && couldBeTorn(line)) {
            ledger.whole -= line.size();
            contents.warnings << tornLineWarning(path);
            break;
        }
        if (fields && !fields->movedTo.isEmpty()) {
            ledger.movedTo = QString::fromUtf8(fields->movedTo);
            ledger.movedAt = timeOf(fields->time);
            continue;
        }
        const std::optional<LedgerState> state = fields ? stateOf(fields->state) : std::nullopt;
        const QDateTime time = fields ? timeOf(fields->time) : QDateTime();
        const QByteArray numberText = fields ? fields->number.trimmed() : QByteArray();
        const int counter = counterInSeries(numberText, series);
        if (!state || numberText.isEmpty() || !time.isValid()) {
            contents.damaged << LedgerDamage{lineNumber, QStringLiteral("cannot be read"),
                                             line.toByteArray()};
        } else if (counter < 0) {
            contents.damaged << LedgerDamage{
                lineNumber,
                QStringLiteral("names %1, not a number of the series %2")
                    .arg(stampedNumber(QString::fromUtf8(numberText)), contents.series),
                line.toByteArray()};
        } else {
            highest = std::max(highest, counter);
            if (entriesWanted)
                contents.entries << LedgerEntry{stampedNumber(QString::fromUtf8(numberText)),
                                                *state,
                                                time,
                                                QString::fromUtf8(fields->host),
                                                QString::fromUtf8(fields->target),
                                                {QString::fromUtf8(fields->file),
                                                 QString::fromUtf8(fields->crc32),
                                                 QString::fromUtf8(fields->forced)}};
        }
    }
    if (highest >= 0)
        contents.highest =
            contents.series.chopped(4) + QString::number(highest).rightJustified(4, u'0');
    for (const LedgerDamage& damage : contents.damaged)
        contents.warnings << damageText(path, damage);
    if (!ledger.movedTo.isEmpty())
        contents.warnings << movedText(path, ledger);
    ledger.unended = ledger.whole > 0 && ledger.text[ledger.whole - 1] != '\n';
}

// Opens the file (read-write for an exclusive lock, read-only for a shared one), locks it,
// reads it and checks its series line. Nothing is ever written to a file refused here.
LockedLedger openLocked(const QString& path, bool exclusive, const LedgerWait& wait,
                        bool entriesWanted = false) {
    LockedLedger ledger;
    std::optional<LedgerError>& error = ledger.contents.error;
    // O_NONBLOCK: opening a FIFO someone names by mistake must not hang.
    const int flags = (exclusive ? O_RDWR | O_APPEND : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT)
            error = fileError(path, QStringLiteral("no such ledger (vantello-cli ledger init "
                                                   "makes one)"));
        else if (code == EISDIR)
            error = fileError(path, DirectoryProblem);
        else
            error = fileError(path, QStringLiteral("cannot be opened: ") + systemError(code));
        return ledger;
    }
    ledger.file = std::make_unique<FileHandle>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = fileError(path, S_ISDIR(info.st_mode)
                                    ? DirectoryProblem
                                    : QStringLiteral("not a regular file, not a ledger"));
        return ledger;
    }
    error = lock(path, fd, exclusive, wait);
    if (error)
        return ledger;
    QFile reader;
    if (!reader.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        error = fileError(path, QStringLiteral("cannot be read: ") + reader.errorString());
        return ledger;
    }
    ledger.text = reader.readAll();
    if (reader.error() != QFileDevice::NoError) {
        error = fileError(path, QStringLiteral("cannot be read: ") + reader.errorString());
        return ledger;
    }
    const qsizetype firstEnd = ledger.text.indexOf('\n');
    const std::optional<SeriesLine> series = parseSeriesLine(
        QByteArrayView(ledger.text).first(firstEnd < 0 ? ledger.text.size() : firstEnd));
    if (!series) {
        error = fileError(path, QStringLiteral("not a Vantello ledger (its first line is "
                                               "not a series line)"));
        return ledger;
    }
    ledger.contents.series = series->series;
    ledger.contents.created = series->created;
    ledger.contents.host = series->host;
    ledger.whole = ledger.text.size();
    readLines(path, firstEnd < 0 ? ledger.text.size() : firstEnd + 1, entriesWanted, ledger);
    return ledger;
}

// Appends the lines under the lock the ledger holds and flushes them to disk, after cutting off
// a torn last line and ending a whole one that lacks its line end; on a failure the file is cut
// back to where it was, as far as the disk lets it. A full disk or quota, or a file-size limit,
// then counts as unreachable: nothing was reserved, and a retry once there is room is safe.
// fdatasync writes the data and the file's new length, all that reading the lines back needs,
// and skips the times.
std::optional<LedgerError> appendDurably(const QString& path, const LockedLedger& ledger,
                                         const QByteArray& lines) {
    const int fd = ledger.file->fd();
    if (ledger.whole < ledger.text.size() && ::ftruncate(fd, ledger.whole) != 0)
        return fileError(path, QStringLiteral("cannot be written: ") + systemError(errno));
    if (!writeAll(fd, (ledger.unended ? QByteArray("\n") : QByteArray()) + lines) ||
        ::fdatasync(fd) != 0) {
        const int error = errno;
        if (::ftruncate(fd, ledger.whole) == 0)
            ::fdatasync(fd);
        LedgerError failed =
            fileError(path, QStringLiteral("cannot be written: ") + systemError(error));
        failed.unreachable = error == ENOSPC || error == EDQUOT || error == EFBIG;
        return failed;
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

FileLedger::FileLedger(QString path, LedgerWait wait, QString host)
    : path_(std::move(path)), wait_(wait), host_(std::move(host)) {}

LedgerReservation FileLedger::reserve(const QStringList& targets, const LedgerFirmware& firmware) {
    LedgerReservation reservation;
    const LockedLedger ledger = openLocked(path_, true, wait_);
    const LedgerContents& contents = ledger.contents;
    reservation.error = contents.error;
    // The lock may come free long after a stop: the run has ended, it takes no number.
    if (!reservation.error && wait_.stopRequested())
        reservation.error = stoppedError(path_, QStringLiteral("before a number was reserved"));
    if (!reservation.error && !ledger.movedTo.isEmpty())
        reservation.error = LedgerError{movedText(path_, ledger)};
    if (!reservation.error && !contents.damaged.isEmpty())
        reservation.error = LedgerError{damageText(path_, contents.damaged.first()) +
                                        QStringLiteral(" (vantello-cli ledger show lists the "
                                                       "damaged lines)")};
    if (reservation.error)
        return reservation;
    reservation.warnings = contents.warnings;
    const SeriesNumbers numbers =
        nextNumbers(contents.series, contents.highest, targets.size(), newSeriesCommand());
    if (numbers.refusal) {
        reservation.error = fileError(path_, *numbers.refusal);
        reservation.error->seriesEnd = true;
        return reservation;
    }
    QByteArray lines;
    for (qsizetype i = 0; i < targets.size(); ++i)
        lines += eventLine(numbers.numbers[i], LedgerState::Reserved, host_, targets[i], firmware);
    reservation.error = appendDurably(path_, ledger, lines);
    if (!reservation.error)
        reservation.numbers = numbers.numbers;
    return reservation;
}

std::optional<LedgerError> FileLedger::record(const QString& number, LedgerState outcome,
                                              const QString& target,
                                              const LedgerFirmware& firmware) {
    const LockedLedger ledger = openLocked(path_, true, wait_);
    if (ledger.contents.error)
        return ledger.contents.error;
    return appendDurably(path_, ledger, eventLine(number, outcome, host_, target, firmware));
}

std::optional<LedgerError> initLedger(const QString& path, const QString& first,
                                      const QString& host) {
    if (const std::optional<QString> refusal = firstNumberRefusal(first))
        return LedgerError{*refusal};
    const QString number = stampedNumber(first);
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

LedgerContents FileLedger::read() {
    return openLocked(path_, false, wait_, true).contents;
}

std::optional<LedgerError> FileLedger::moveTo(const QString& destination, const Copy& copy,
                                              QStringList& warnings) {
    const LockedLedger ledger = openLocked(path_, true, wait_, true);
    if (ledger.contents.error)
        return ledger.contents.error;
    if (!ledger.movedTo.isEmpty())
        return LedgerError{movedText(path_, ledger)};
    // A damaged part may hide a number that was handed out: a person mends it first.
    if (!ledger.contents.damaged.isEmpty())
        return fileError(path_, QStringLiteral("damaged lines (see vantello-cli ledger show) "
                                               "must be mended before the import"));
    if (ledger.whole < ledger.text.size())
        warnings << QStringLiteral("%1: line %2 is incomplete (a write was interrupted) and is "
                                   "not imported: %3")
                        .arg(path_,
                             QString::number(ledger.text.first(ledger.whole).count('\n') + 1),
                             QString::fromUtf8(ledger.text.sliced(ledger.whole)));
    if (std::optional<LedgerError> error = copy(ledger.contents))
        return error;
    if (std::optional<LedgerError> error = appendDurably(
            path_, ledger,
            lineOf({{QStringLiteral("moved_to"), destination},
                    {QStringLiteral("time"), ledgerTimeText(QDateTime::currentDateTimeUtc())},
                    {QStringLiteral("host"), host_}})))
        return LedgerError{QStringLiteral("the series is in the database %1 now, but the file "
                                          "could not be closed, so stations on it would issue "
                                          "its numbers again: take it out of use (%2)")
                               .arg(destination, error->message)};
    return std::nullopt;
}
