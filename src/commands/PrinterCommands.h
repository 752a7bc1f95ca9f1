// The printer commands, assembled once: the command guard, START's load sequence with the
// serial-number stage wired in, and the NV clears, all on one link, front end and message
// service. The window and the console loader both build this one object, so neither can leave
// a stage out or wire one differently; the console alone asks for the stricter stamp rule.
#pragma once

#include "commands/NvClear.h"
#include "commands/SerialNumber.h"
#include "core/CommandDisplay.h"
#include "core/CommandGuard.h"
#include "core/LinkCore.h"
#include "core/LoadEvents.h"
#include "core/LoadSequence.h"
#include "core/MessageService.h"
#include "core/Pacer.h"
#include "core/PointerService.h"

class PrinterCommands {
public:
    PrinterCommands(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages,
                    PointerService& pointer, LoadEvents& events, CommandDisplay* window,
                    StampRule stampRule = StampRule::AfterAnyLoad)
        : serialNo_(pacer, link, events, window),
          sequence_(shared, pacer, link, guard_, messages, pointer, events, window, serialNo_,
                    stampRule),
          nvClear_(shared, pacer, link, guard_, pointer, events, window) {}
    PrinterCommands(const PrinterCommands&) = delete;
    PrinterCommands& operator=(const PrinterCommands&) = delete;

    // Whether a command runs: START, Set > Interface and a close are refused meanwhile.
    bool running() const { return guard_.running(); }
    LoadSequence& sequence() { return sequence_; }
    NvClear& nvClear() { return nvClear_; }

private:
    CommandGuard guard_;
    SerialNumberStage serialNo_;
    LoadSequence sequence_;
    NvClear nvClear_;
};
