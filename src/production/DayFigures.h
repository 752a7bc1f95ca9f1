// A ledger's figures for one day, as a production desk's day panel shows them: the printers
// stamped and failed, the numbers reserved and never confirmed, the outcomes hour by hour and
// the latest events. A pure function of what the store read, so every store gives the same.
#pragma once

#include "production/LedgerStore.h"

#include <QDate>
#include <QTimeZone>

#include <array>

struct HourCount {
    int stamped = 0;
    int failed = 0;

    bool operator==(const HourCount&) const = default;
};

struct DayFigures {
    // Each number counts once, by its last event in ledger order, on the day that event was
    // written: a number reserved yesterday and stamped today is today's.
    qsizetype stamped = 0;
    qsizetype failed = 0;
    qsizetype unconfirmed = 0;         // reserved that day, no outcome yet
    std::array<HourCount, 24> hours{}; // the outcomes by the local hour of their event
    QList<LedgerEntry> latest;         // the day's events, the last written first
};

// day and zone: the local day shown; latestCount: how many events latest keeps at most.
DayFigures dayFigures(const LedgerContents& ledger, const QDate& day, const QTimeZone& zone,
                      int latestCount);
