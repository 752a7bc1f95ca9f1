// Takes numbers from a ledger as a loader does: reserves them in batches, prints each batch's
// numbers on one line once the ledger has handed them out, then records each one stamped.
// With kill|full the file may grow by <bytes> only, so that the kernel cuts a write short:
// "kill": the limit's signal ends the process in the middle of the write, as a crash would;
// "full": the signal is ignored and the write fails, as on a full disk.
// Usage: ledger_helper <ledger> <count> <batch> [kill|full <bytes>]
// Exit 0: all taken, 1: the ledger refused or failed (its message on stderr), 2: usage.
#include "cli/Ledger.h"

#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    const int batch = std::atoi(argv[3]);
    if (count < 1 || batch < 1)
        return 2;
    if (argc == 6) {
        const bool full = std::strcmp(argv[4], "full") == 0;
        if (!full && std::strcmp(argv[4], "kill") != 0)
            return 2;
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (full)
            std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = static_cast<rlim_t>(QFileInfo(path).size() + std::atoll(argv[5]));
        const rlimit small{limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
    }

    Ledger ledger(path, QStringLiteral("helper"));
    const LedgerFirmware firmware{QStringLiteral("fw.hex"), QStringLiteral("1A2B3C4D")};
    for (int taken = 0; taken < count;) {
        QStringList targets;
        for (int i = 0; i < batch && taken + i < count; ++i)
            targets << QStringLiteral("pid%1:%2").arg(::getpid()).arg(taken + i);
        const LedgerReservation reservation = ledger.reserve(targets, firmware);
        if (reservation.error) {
            std::fprintf(stderr, "%s\n", qPrintable(reservation.error->message));
            return 1;
        }
        std::printf("%s\n", qPrintable(reservation.numbers.join(u' ')));
        std::fflush(stdout);
        for (qsizetype i = 0; i < targets.size(); ++i)
            if (const auto error = ledger.record(reservation.numbers[i], LedgerState::Stamped,
                                                 targets[i], firmware)) {
                std::fprintf(stderr, "%s\n", qPrintable(error->message));
                return 1;
            }
        taken += static_cast<int>(targets.size());
    }
    return 0;
}
