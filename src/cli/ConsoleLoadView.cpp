/*
 * Builds up one target's progress from the engine's events and passes the whole of it to the
 * console at each new stage, line or percent. Stage ends, the accepted number and the lines' end
 * positions are only kept, to be asked for later.
 */
#include "cli/ConsoleLoadView.h"

#include <algorithm>

namespace {
QString stageText(LoadStage stage) {
    switch (stage) {
    case LoadStage::Firmware:
        return QStringLiteral("loading");
    case LoadStage::SerialNo:
        return QStringLiteral("stamping");
    case LoadStage::NvClear:
        return QStringLiteral("clearing NV");
    }
    return {};
}
} // namespace

ConsoleLoadView::ConsoleLoadView(Console& console, int target, Clock& clock)
    : console_(console), target_(target), clock_(clock) {}

void ConsoleLoadView::progressChanged(int percent) {
    progress_.percent = percent;
    // The clock is read here, once a percent, rather than for every line; the pauses after
    // the last line do not count.
    if (firstLineAt_ >= 0 && progress_.lines != linesAtReading_) {
        progress_.lineSeconds = clock_.seconds() - firstLineAt_;
        linesAtReading_ = progress_.lines;
    }
    report();
}

void ConsoleLoadView::stageStarted(LoadStage stage) {
    stages_[int(stage)].started = true;
    progress_.stage = stageText(stage);
    report();
}

void ConsoleLoadView::stageEnded(LoadStage stage, bool completed) {
    stages_[int(stage)].completed = completed;
}

void ConsoleLoadView::serialNoSent(const QString& number, bool taken) {
    // A number that was not taken leaves stamped_ as it was.
    if (taken)
        stamped_ = number;
}

void ConsoleLoadView::firmwareLineSent(qint64 linkBytes) {
    if (firstLineAt_ < 0)
        firstLineAt_ = clock_.seconds();
    lineEnds_.append(linkBytes);
    ++progress_.lines;
    report();
}

qint64 ConsoleLoadView::linesWithin(qint64 confirmedBytes) const {
    // With lines ending at 10, 20 and 30, 20 confirmed bytes give 2 and 19 give 1: a line ending
    // exactly there counts. The search needs lineEnds_ ascending.
    return std::upper_bound(lineEnds_.cbegin(), lineEnds_.cend(), confirmedBytes) -
           lineEnds_.cbegin();
}
