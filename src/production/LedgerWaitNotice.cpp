/*
 * Writes one notice per wait, driven by repeated calls to waiting().
 */
#include "production/LedgerWaitNotice.h"

#include "platform/TextOutput.h"

// Only a reference to wait is kept, so it must outlive the notice.
LedgerWaitNotice::LedgerWaitNotice(const LedgerWait& wait, QString where, QString held)
    : wait_(wait), where_(std::move(where)), held_(std::move(held)) {
    since_.start();
}

void LedgerWaitNotice::waiting(const std::function<QString()>& holder) {
    // holder() is not asked until these tests pass.
    if (told_ || !wait_.notes || since_.elapsed() < AfterMs)
        return;
    told_ = true;
    wait_.notes->write(QStringLiteral("vantello-cli: %1: %2 holds %3; waiting for it (Ctrl+C "
                                      "stops)\n")
                           .arg(where_, holder(), held_),
                       TextKind::Kept);
}
