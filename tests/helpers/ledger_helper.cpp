// Takes numbers from a ledger as a loader does: reserves them in batches, prints each batch's
// numbers on one line once the ledger has handed them out, then records each one stamped.
// With kill|full the file may grow by <bytes> only, so that the kernel cuts a write short:
// "kill": the limit's signal ends the process in the middle of the write, as a crash would;
// "full": the signal is ignored and the write fails, as on a full disk.
// With "hold" it takes the ledger's lock as a writer does, prints "held" and keeps the lock
// until its standard input ends.
// Usage: ledger_helper <ledger> <count> <batch> [kill|full <bytes>]
//        ledger_helper <ledger> hold
// Exit 0: all taken (or held), 1: the ledger refused or failed (its message on stderr),
// 2: usage, 3: the ledger could not be reached or written, nothing reserved (as the console).
#include "production/FileLedger.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
int hold(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        std::perror(path);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[2], "hold") == 0)
        return hold(argv[1]);
    if (argc != 4 && argc != 6)
        return 2;
    // The ledger's wait for a lock runs an event loop.
    QCoreApplication app(argc, argv);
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

    FileLedger ledger(path, {}, QStringLiteral("helper"));
    const LedgerFirmware firmware{QStringLiteral("fw.hex"), QStringLiteral("1A2B3C4D")};
    for (int taken = 0; taken < count;) {
        QStringList targets;
        for (int i = 0; i < batch && taken + i < count; ++i)
            targets << QStringLiteral("pid%1:%2").arg(::getpid()).arg(taken + i);
        const LedgerReservation reservation = ledger.reserve(targets, firmware);
        if (reservation.error) {
            std::fprintf(stderr, "%s\n", qPrintable(reservation.error->message));
            return reservation.error->unreachable ? 3 : 1;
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
