// vantello-cli ledger init|show: starts a serial-number ledger and shows what it holds. It
// reads its own command line, apart from the loader's.
#pragma once

#include "platform/TextOutput.h"

#include <QStringList>
#include <QTextStream>

#include <atomic>

// arguments: the words after "ledger"; stop ends a wait for a ledger another process holds.
// Returns the exit code.
int runLedgerCommand(const QStringList& arguments, QTextStream& out, TextOutput& err,
                     const std::atomic<bool>& stop);
