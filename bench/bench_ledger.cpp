// What handing out serial numbers costs on this machine's disk, fsync included: one number, a
// batch of 8 against one, and one number from a ledger near the end of its series. Target:
// under 5 ms a number, so a batch of 8 printers starts within 50 ms of a single one.
// Usage: bench_ledger [folder]   (the ledger is made there; default: the temporary folder)
#include "LedgerBench.h"
#include "production/FileLedger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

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
    const LedgerFigures flush = timeRuns(200, [&] {
        plain.write(QByteArray(170, 'x') + '\n');
        plain.flush();
        ::fdatasync(plain.handle());
    });
    std::printf("Disk: a line appended to a plain file, fdatasync: median %.2f ms, 95th percentile "
                "%.2f ms\n",
                flush.median, flush.p95);

    const QString label = QStringLiteral("File ledger (flock, read, append, fdatasync)");
    printReservationFigures(label, ledger, 5);
    // Near the end of the series the whole file is read under the lock.
    printNearEndFigures(label, ledger, 5, [&] {
        return QStringLiteral("%1 MB").arg(QFileInfo(path).size() / 1e6, 0, 'f', 1);
    });
    return 0;
}
