// The ledger in a PostgreSQL database, for a line of stations on several machines. Two tables in
// the schema vantello: vantello.series (one row per series: its first number, when and where it
// was begun) and vantello.events (the history, one row per event). Constraints refuse what the
// numbering rules forbid, whoever writes, and triggers refuse UPDATE, DELETE and TRUNCATE. A
// database may hold several series.
#pragma once

#include "platform/QtEventPump.h"
#include "production/LedgerStore.h"
#include "production/PgConnection.h"
#include "production/PgConnectionString.h"

#include <chrono>
#include <memory>

// Each operation runs on one connection, opened on first use and opened again after it was
// lost. reserve locks the series' row (SELECT ... FOR UPDATE) so stations reserve one after
// another, and commits before it returns; a deadlock or serialization failure is tried again,
// a lock or statement timeout is unreachable (nothing reserved, a retry is safe). record, when the
// server is lost, tries again until the retry window has passed since the first failure. A stop
// ends every wait within a bound; record, whose printer was loaded, first gets a grace.
class PgLedger : public LedgerStore {
public:
    // series: the first number of the series to use; "" when the database holds one open series
    // (one not used up), or one series alone.
    explicit PgLedger(QString uri, QString series = {}, LedgerWait wait = {},
                      QString host = defaultHost());
    ~PgLedger() override;

    QString name() const override { return maskedUri(uri_, QStringLiteral("vantello")); }
    // A database holds several series, so a new one goes beside the old.
    QString newSeriesCommand() const override {
        return QStringLiteral("vantello-cli ledger init URI --first NUMBER");
    }
    LedgerReservation reserve(const QStringList& targets, const LedgerFirmware& firmware) override;
    std::optional<LedgerError> record(const QString& number, LedgerState outcome,
                                      const QString& target,
                                      const LedgerFirmware& firmware) override;
    LedgerContents read() override;

    // How long record keeps trying a lost server; 30 s unless a test shortens it.
    void setRetryWindow(std::chrono::milliseconds window) { retryWindow_ = window; }

    // Creates the tables where they are missing and begins the series at first; a series that is
    // already there, or one that would issue another's numbers, is refused.
    std::optional<LedgerError> init(const QString& first);
    // Copies a whole ledger (a file's, as read) into the database: its series and every event.
    std::optional<LedgerError> import(const LedgerContents& ledger);

private:
    using Result = PgConnection::Result;
    // waitsForStation: the statement may wait for another station's lock, and says so after a
    // while.
    std::optional<LedgerError> exec(const QByteArray& sql, const QStringList& params,
                                    Result* result = nullptr, bool waitsForStation = false);
    std::optional<LedgerError> chooseSeries();
    // Why the database has no ledger, naming where it looked and an older version's tables.
    LedgerError noLedger();
    // What the server said, without the store's name before it.
    QString reason(const LedgerError& error) const;
    // The error, marked unreachable where the last statement timed out.
    std::optional<LedgerError> retrySafe(std::optional<LedgerError> error) const;
    LedgerReservation reserveOnce(const QStringList& targets, const LedgerFirmware& firmware);
    // The damage the highest number of the series shows (HighestNumber's row), if any.
    std::optional<LedgerDamage> damageOf(const Result& highest) const;
    QString damageText(const LedgerDamage& damage) const;
    // Why first cannot begin a series beside those the database holds.
    LedgerError overlap(const QString& first);
    // values: the VALUES or SELECT part of the INSERT, taking the event as $1 ... $9.
    std::optional<LedgerError> appendEvent(const LedgerEntry& entry, const QByteArray& values);
    LedgerError failure(const QString& what) const;
    // A failure that a stop request caused.
    LedgerError stoppedError(const QString& what) const;

    QString uri_;
    QString series_;
    LedgerWait wait_;
    QString host_;
    QtEventPump pump_;
    PgConnection connection_;
    QString sqlState_;   // the last statement's error code; "" when it succeeded
    QString backendPid_; // the server process of the reservation under way
    std::chrono::milliseconds retryWindow_ = std::chrono::seconds(30);
    std::optional<std::chrono::steady_clock::time_point> lostSince_;
};
