// The serial-number ledger: one file that hands out the numbers of a series, never one twice,
// to every process and station sharing it, and records which printer got which number.
// One JSON object per line: the series line that init writes, then one line per event.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

class TextOutput;

enum class LedgerState { Reserved, Stamped, Failed };

// "reserved", "stamped", "failed".
QString ledgerStateWord(LedgerState state);

// A moment as the ledger writes it: UTC, ISO 8601 with milliseconds ("2026-12-17T09:30:00.000Z").
QString ledgerTimeText(const QDateTime& time);

// The firmware a batch loads, as its lines record it; both empty for a stamp alone.
struct LedgerFirmware {
    QString file;        // the file's name, without its folder
    QString crc32;       // the image's CRC-32, 8 upper-case hex digits
    QString forced = {}; // a file loaded by --force despite the check: its first fault; else ""
};

// One line after the series line.
struct LedgerEntry {
    QString number;
    LedgerState state = LedgerState::Reserved;
    QDateTime time; // UTC
    QString host;
    QString target; // "lan:127.0.0.1:9100", ...
    LedgerFirmware firmware;

    QJsonObject json() const;
};

// Why an operation refused the file or failed; it names the file. The console loader exits 2,
// or 130 when a stop ended its wait for the ledger.
struct LedgerError {
    QString message;
    bool stopped = false;

    int exitCode() const;
};

// How a process waits while another holds the ledger: the stop request it watches, and where
// it says, once the wait has lasted a while, who holds the ledger. Both may be left out.
struct LedgerWait {
    const std::atomic<bool>* stop = nullptr;
    TextOutput* notes = nullptr;
};

// The numbers a batch may stamp, or why it may not stamp any.
struct LedgerReservation {
    QStringList numbers; // one per target, in the targets' order
    QStringList warnings;
    std::optional<LedgerError> error;
};

// Every operation opens the file, takes flock's exclusive lock, appends whole lines, flushes
// them to disk (fdatasync) and closes again, so threads and processes on one machine, and
// stations on a shared file system whose locks work, each see the others' lines.
class Ledger {
public:
    explicit Ledger(QString path, LedgerWait wait = {}, QString host = defaultHost());

    // Appends one "reserved" line per target, in the targets' order, in one locked step, and
    // returns the numbers once they are on disk. None when the series has fewer numbers left,
    // when a line other than a torn last one is damaged, or once a stop was requested.
    LedgerReservation reserve(const QStringList& targets, const LedgerFirmware& firmware);

    // Appends the outcome of a reserved number's stamp: "stamped" or "failed".
    std::optional<LedgerError> record(const QString& number, LedgerState outcome,
                                      const QString& target, const LedgerFirmware& firmware);

    static QString defaultHost();

private:
    QString path_;
    LedgerWait wait_;
    QString host_;
};

// Makes a new ledger whose series begins at first: 7 to 10 printable ASCII characters, the last
// four of them digits, upper-cased as the printer holds it. An existing file is never replaced.
std::optional<LedgerError> initLedger(const QString& path, const QString& first,
                                      const QString& host = Ledger::defaultHost());

// A line after the series line that names no number of the series: it may hide a number that
// was handed out, so the ledger hands out none until a person mends it.
struct LedgerDamage {
    int line = 0; // counted from 1, the series line being line 1
    QString problem;
    QByteArray text;
};

// A whole ledger as read.
struct LedgerContents {
    QString series; // the first number
    QDateTime created;
    QString host;               // where init ran
    QList<LedgerEntry> entries; // as readLedger reads them; a writer reads none
    QString highest;            // the highest number a line names; "" when none
    QList<LedgerDamage> damaged;
    QStringList warnings; // a torn last line, ignored; each damaged line
    std::optional<LedgerError> error;

    // The number the next reservation gets: the one after the highest number any line names,
    // whatever its state, else the series' first. nullopt once the series is used up, or while
    // a line is damaged.
    std::optional<QString> next() const;
    // The numbers whose last line is in the state.
    qsizetype count(LedgerState state) const;
    // The "reserved" lines of numbers that have no outcome line, in ledger order.
    QList<LedgerEntry> unconfirmed() const;
    // The lines written at or after the moment, in ledger order.
    QList<LedgerEntry> since(const QDateTime& moment) const;
};

// Reads the ledger under a shared lock; a file that is not a ledger is refused untouched.
LedgerContents readLedger(const QString& path, LedgerWait wait = {});
