// What a station says while it waits for another to finish with the ledger: once the wait has
// lasted a while, who holds it, so an operator looking at a silent terminal knows why. The file
// store and the database store wait for different locks, and both say it this way.
#pragma once

#include "production/LedgerStore.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

class LedgerWaitNotice {
public:
    // Long enough that an ordinary queue behind another station's append goes unmentioned.
    static constexpr qint64 AfterMs = 2000;

    // where: the ledger as the message names it; held: what the other holds ("the ledger",
    // "series 26C0001"). The wait starts now.
    LedgerWaitNotice(const LedgerWait& wait, QString where, QString held);

    // Called as the wait goes on. The first call after AfterMs writes the notice to the wait's
    // notes, naming holder() (which may itself take a moment to find out); later calls do
    // nothing.
    void waiting(const std::function<QString()>& holder);

private:
    const LedgerWait& wait_;
    QString where_;
    QString held_;
    QElapsedTimer since_;
    bool told_ = false;
};
