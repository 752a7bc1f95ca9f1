/*
 * Turns the callbacks of one printer's command into progress reports and keeps what its verdict
 * needs. Each firmware line adds to the count and stores where it ends; the next percent change
 * works out the elapsed time.
 */
#include "run/TargetEvents.h"

#include <algorithm>

TargetEvents::TargetEvents(RunEvents& events, int target, Clock& clock)
    : events_(events), target_(target), clock_(clock) {}

void TargetEvents::progressChanged(int percent) {
    progress_.percent = percent;
    // The clock is read here, once a percent, rather than for every line; the pauses after
    // the last line do not count.
    if (firstLineAt_ >= 0 && progress_.lines != linesAtReading_) {
        progress_.lineSeconds = clock_.seconds() - firstLineAt_;
        linesAtReading_ = progress_.lines;
    }
    report();
}

void TargetEvents::stageStarted(LoadStage stage) {
    stages_[int(stage)].started = true;
    progress_.stage = stage;
    report();
}

void TargetEvents::stageEnded(LoadStage stage, bool completed) {
    stages_[int(stage)].completed = completed;
}

void TargetEvents::serialNoSent(const QString& number, bool taken) {
    // A number not fully taken is still passed on, but not kept as stamped.
    if (taken)
        stamped_ = number;
    events_.serialNoSent(target_, number, taken);
}

void TargetEvents::firmwareLineSent(qint64 linkBytes) {
    if (firstLineAt_ < 0)
        firstLineAt_ = clock_.seconds();
    lineEnds_.append(linkBytes);
    ++progress_.lines;
    report();
}

qint64 TargetEvents::linesWithin(qint64 confirmedBytes) const {
    // Relies on ascending ends: with lines ending at 10, 25 and 40, 25 confirmed bytes give 2, as
    // a line ending exactly there counts.
    return std::upper_bound(lineEnds_.cbegin(), lineEnds_.cend(), confirmedBytes) -
           lineEnds_.cbegin();
}
