// The ledger in a PostgreSQL database, for a line of stations on several machines. Two tables:
// vantello_series (one row per series: its first number, when and where it was begun) and
// vantello_events (the history, one row per event, appended only: a trigger refuses UPDATE and
// DELETE). A database may hold several series.
#pragma once

#include "platform/QtEventPump.h"
#include "production/LedgerStore.h"
#include "production/PgConnection.h"
#include "production/PgConnectionString.h"

#include <chrono>
#include <memory>

// Each operation runs on one connection, opened on first use and opened again after it was
// lost. reserve locks the series' row (SELECT ... FOR UPDATE) so stations reserve one after
// another, and commits before it returns. record, when the server is lost, tries again until
// the retry window has passed since the first failure. A stop ends every wait within a bound;
// record, whose printer was loaded, first gets a grace.
class PgLedger : public LedgerStore {
public:
    // series: the first number of the series to use; "" when the database holds one open series
    // (one not used up), or one series alone.
    explicit PgLedger(QString uri, QString series = {}, LedgerWait wait = {},
                      QString host = defaultHost());
    ~PgLedger() override;

    QString name() const override { return maskedUri(uri_); }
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
    // already there is refused.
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
    QString sqlState_; // the last statement's error code; "" when it succeeded
    std::chrono::milliseconds retryWindow_ = std::chrono::seconds(30);
    std::optional<std::chrono::steady_clock::time_point> lostSince_;
};
