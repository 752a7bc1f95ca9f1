// What the ledger benchmarks share: the time of a step over many runs, and the figures of a
// store that every store is measured by, so the file's and the database's lines read alike.
#pragma once

#include "production/LedgerStore.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

struct LedgerFigures {
    double median = 0;
    double p95 = 0;
};

// Milliseconds per call of step, over a number of runs.
template <typename Step> LedgerFigures timeRuns(int runs, Step step) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

inline QStringList ledgerTargets(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("lan:10.0.0.%1:9100").arg(i + 1);
    return names;
}

// Reserves numbers for the targets; a failure ends the benchmark.
inline void reserveOrExit(LedgerStore& ledger, const QStringList& targets) {
    const LedgerFirmware firmware{QStringLiteral("fw.hex"), QStringLiteral("1A2B3C4D")};
    const LedgerReservation reservation = ledger.reserve(targets, firmware);
    if (reservation.error) {
        std::fprintf(stderr, "%s\n", qPrintable(reservation.error->message));
        std::exit(1);
    }
}

inline LedgerFigures timeReservations(LedgerStore& ledger, int targets, int runs) {
    const QStringList names = ledgerTargets(targets);
    return timeRuns(runs, [&] { reserveOrExit(ledger, names); });
}

inline const char* verdict(bool met) {
    return met ? "OK" : "MISSED";
}

// One number reserved, and a batch of 8 against one, from a series just begun; label names the
// store. Target: a median under targetMs for one number, so a batch of 8 starts within 50 ms of
// a single printer.
inline void printReservationFigures(const QString& label, LedgerStore& ledger, double targetMs) {
    const LedgerFigures one = timeReservations(ledger, 1, 200);
    std::printf("%s, 1 number reserved: median %.2f ms, 95th percentile %.2f ms (target: median "
                "< %g ms) %s\n",
                qPrintable(label), one.median, one.p95, targetMs, verdict(one.median < targetMs));
    const LedgerFigures eight = timeReservations(ledger, 8, 100);
    std::printf("%s, batch of 8 against 1: median %.2f ms against %.2f ms, %+.2f ms (target: "
                "within 50 ms) %s\n",
                qPrintable(label), eight.median, one.median, eight.median - one.median,
                verdict(eight.median - one.median < 50));
}

// One number from a series near its end: 8,000 more numbers are reserved first, so the history
// holds over 9,000. size says how large that history is in the store.
inline void printNearEndFigures(const QString& label, LedgerStore& ledger, double targetMs,
                                const std::function<QString()>& size) {
    for (int i = 0; i < 8; ++i)
        timeReservations(ledger, 1000, 1);
    const LedgerFigures full = timeReservations(ledger, 1, 100);
    std::printf("%s, 1 number reserved from a history of %lld events (%s): median %.2f ms, 95th "
                "percentile %.2f ms (target: median < %g ms) %s\n",
                qPrintable(label), static_cast<long long>(ledger.read().entries.size()),
                qPrintable(size()), full.median, full.p95, targetMs,
                verdict(full.median < targetMs));
}
