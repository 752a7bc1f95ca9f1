// The ledger in one file, the default store: nothing to set up for one station. One JSON object
// per line: the series line that init writes, then one line per event.
#pragma once

#include "production/LedgerStore.h"

#include <functional>

// Every operation opens the file, takes flock's exclusive lock, appends whole lines, flushes
// them to disk (fdatasync) and closes again, so threads and processes on one machine, and
// stations on a shared file system whose locks work, each see the others' lines. A line after
// the series line that names no number of the series is damage (LedgerDamage::line counts the
// series line as 1); a torn last line is ignored with a warning and cut off by the next writer.
// Once ledger import has moved the series into a database, its last line says so and the file
// hands out no number.
class FileLedger : public LedgerStore {
public:
    explicit FileLedger(QString path, LedgerWait wait = {}, QString host = defaultHost());

    QString name() const override { return path_; }
    // A file holds one series, so a new one needs a new file.
    QString newSeriesCommand() const override {
        return QStringLiteral("vantello-cli ledger init NEWFILE --first NUMBER");
    }
    LedgerReservation reserve(const QStringList& targets, const LedgerFirmware& firmware) override;
    std::optional<LedgerError> record(const QString& number, LedgerState outcome,
                                      const QString& target,
                                      const LedgerFirmware& firmware) override;
    // Under a shared lock.
    LedgerContents read() override;

    // Moves the series elsewhere (ledger import): under the file's exclusive lock, held until the
    // end, copy takes the whole ledger (a damaged one is refused), then a last line names the
    // destination, after which the file hands out no number. A copy that fails leaves the file as
    // it was. warnings: what the copy leaves out (a torn last line).
    using Copy = std::function<std::optional<LedgerError>(const LedgerContents&)>;
    std::optional<LedgerError> moveTo(const QString& destination, const Copy& copy,
                                      QStringList& warnings);

private:
    QString path_;
    LedgerWait wait_;
    QString host_;
};

// Makes a new ledger file whose series begins at first: 7 to 10 printable ASCII characters, the
// last four of them digits, upper-cased as the printer holds it. An existing file is never
// replaced.
std::optional<LedgerError> initLedger(const QString& path, const QString& first,
                                      const QString& host = LedgerStore::defaultHost());
