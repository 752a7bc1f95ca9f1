// The serial-number ledger's store: where a series and its history live. It promises that
// reserve hands out each number once, in one atomic step, to every process and station
// sharing the store; that record appends, never rewrites; and that read gives the whole
// history. The numbering rules (Series.h) and the report (LedgerReport.h) sit above it, once.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <utility>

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

// One event of the history.
struct LedgerEntry {
    QString number;
    LedgerState state = LedgerState::Reserved;
    QDateTime time; // UTC
    QString host;
    QString target; // "lan:127.0.0.1:9100", ...
    LedgerFirmware firmware;

    // Its keys and values in the order a person reads them, the number first; "forced" only
    // for a forced load.
    QList<std::pair<QString, QString>> fields() const;
    QJsonObject json() const;
};

// Why an operation refused the store or failed; it names the store. stopped: a stop ended the
// wait for the store; unreachable: the store could not be reached, so nothing was reserved and
// a retry is safe; seriesEnd: the series has fewer numbers left than were asked for.
struct LedgerError {
    QString message;
    bool stopped = false;
    bool unreachable = false;
    bool seriesEnd = false;
};

// How a process waits while another holds the ledger: the stop request it watches, and where
// it says, once the wait has lasted a while, who holds the ledger. Both may be left out.
struct LedgerWait {
    const std::atomic<bool>* stop = nullptr;
    TextOutput* notes = nullptr;

    bool stopRequested() const { return stop && stop->load(); }
};

// The numbers a batch may stamp, or why it may not stamp any.
struct LedgerReservation {
    QStringList numbers; // one per target, in the targets' order
    QStringList warnings;
    std::optional<LedgerError> error;
};

// A part of the store that cannot be read and may hide a number that was handed out, so the
// ledger hands out none until a person mends it.
struct LedgerDamage {
    int line = 0; // where it is: a file's line, counted from 1
    QString problem;
    QByteArray text;
};

// A whole ledger as read.
struct LedgerContents {
    QString series; // the first number
    QDateTime created;
    QString host;               // where the series was begun
    QList<LedgerEntry> entries; // in the order they were written
    QString highest;            // the highest number an event names; "" when none
    QList<LedgerDamage> damaged;
    QStringList warnings;
    std::optional<LedgerError> error;

    // The number the next reservation gets: the one after the highest number any event names,
    // whatever its state, else the series' first. nullopt once the series is used up, or while
    // a part is damaged.
    std::optional<QString> next() const;
    // The numbers whose last event is in the state.
    qsizetype count(LedgerState state) const;
    // The "reserved" events of numbers that have no outcome, in ledger order.
    QList<LedgerEntry> unconfirmed() const;
    // The events written at or after the moment, in ledger order.
    QList<LedgerEntry> since(const QDateTime& moment) const;
};

class LedgerStore {
public:
    virtual ~LedgerStore() = default;

    // The store as messages and reports name it (a file's path).
    virtual QString name() const = 0;

    // The command that starts a new series once this one is used up.
    virtual QString newSeriesCommand() const = 0;

    // In one atomic step: the next numbers of the series (Series.h's rule), one per target, in
    // the targets' order, each with a "reserved" event that is durable before they are
    // returned. None when the series has fewer numbers left, when the store is damaged, or once
    // a stop was requested.
    virtual LedgerReservation reserve(const QStringList& targets,
                                      const LedgerFirmware& firmware) = 0;

    // Appends the outcome of a reserved number's stamp: "stamped" or "failed".
    virtual std::optional<LedgerError> record(const QString& number, LedgerState outcome,
                                              const QString& target,
                                              const LedgerFirmware& firmware) = 0;

    // The series and its whole history; a store that is not a ledger is refused untouched.
    virtual LedgerContents read() = 0;

    // The name the events give this machine.
    static QString defaultHost();
};
