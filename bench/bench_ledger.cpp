// What handing out serial numbers costs on this machine's disk, fsync included: one number, a
// batch of 8 against one, and one number from a ledger near the end of its series. Target:
// under 5 ms a number, so a batch of 8 printers starts within 50 ms of a single one.
// Usage: bench_ledger [folder]   (the ledger is made there; default: the temporary folder)
#include "production/FileLedger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {
struct Figures {
    double median = 0;
    double p95 = 0;
};

// Milliseconds per reservation of the targets, over a number of runs.
Figures timeReservations(FileLedger& ledger, const QStringList& targets, int runs) {
    const LedgerFirmware firmware{QStringLiteral("fw.hex"), QStringLiteral("1A2B3C4D")};
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const LedgerReservation reservation = ledger.reserve(targets, firmware);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        if (reservation.error) {
            std::fprintf(stderr, "%s\n", qPrintable(reservation.error->message));
            std::exit(1);
        }
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

QStringList targets(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("lan:10.0.0.%1:9100").arg(i + 1);
    return names;
}

const char* verdict(bool met) {
    return met ? "OK" : "MISSED";
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(folder + QStringLiteral("/bench_ledger-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("ledger.jsonl"));
    if (const auto error = initLedger(path, QStringLiteral("26C0001"))) {
        std::fprintf(stderr, "%s\n", qPrintable(error->message));
        return 1;
    }
    FileLedger ledger(path);

    // The floor this disk sets: a line appended to a plain file and flushed.
    QFile plain(dir.filePath(QStringLiteral("plain.txt")));
    if (!plain.open(QIODevice::Append)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(plain.fileName()),
                     qPrintable(plain.errorString()));
        return 1;
    }
    std::vector<double> flushes;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        plain.write(QByteArray(170, 'x') + '\n');
        plain.flush();
        ::fdatasync(plain.handle());
        flushes.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(flushes.begin(), flushes.end());
    std::printf("Disk: a line appended to a plain file, fdatasync: median %.2f ms, 95th percentile "
                "%.2f ms\n",
                flushes[100], flushes[190]);

    const Figures one = timeReservations(ledger, targets(1), 200);
    std::printf("Ledger, 1 number reserved (flock, read, append, fdatasync): median %.2f ms, 95th "
                "percentile %.2f ms (target: median < 5 ms) %s\n",
                one.median, one.p95, verdict(one.median < 5));
    const Figures eight = timeReservations(ledger, targets(8), 100);
    std::printf("Ledger, batch of 8 against 1: median %.2f ms against %.2f ms, %+.2f ms "
                "(target: within 50 ms) %s\n",
                eight.median, one.median, eight.median - one.median,
                verdict(eight.median - one.median < 50));

    // Near the end of the series the whole file is read under the lock.
    for (int i = 0; i < 8; ++i)
        timeReservations(ledger, targets(1000), 1);
    const Figures full = timeReservations(ledger, targets(1), 100);
    std::printf("Ledger, 1 number reserved from a ledger of %.1f MB (9,100 numbers): median "
                "%.2f ms, 95th percentile %.2f ms (target: median < 5 ms) %s\n",
                QFileInfo(path).size() / 1e6, full.median, full.p95, verdict(full.median < 5));
    return 0;
}
