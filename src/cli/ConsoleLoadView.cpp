#include "cli/ConsoleLoadView.h"

ConsoleLoadView::ConsoleLoadView(Console& console, int target, Clock& clock, QString serialNo,
                                 bool stampOnly)
    : console_(console), target_(target), clock_(clock), serialNo_(std::move(serialNo)),
      stampOnly_(stampOnly) {}

void ConsoleLoadView::setNowLoadingVisible(bool on) {
    if (on)
        showStage(stampOnly_ ? QStringLiteral("stamping") : QStringLiteral("loading"));
}

void ConsoleLoadView::setProgressCaption(const QString& text) {
    // The serial-number stage announces itself on the progress caption.
    if (text == u"Load S/No.")
        showStage(QStringLiteral("stamping"));
}

void ConsoleLoadView::setProgressValue(int percent) {
    progress_.percent = percent;
    // The clock is read here, once a percent, rather than for every line; the pauses after
    // the last line do not count.
    if (firstLineAt_ >= 0 && progress_.lines != linesAtReading_) {
        progress_.lineSeconds = clock_.seconds() - firstLineAt_;
        linesAtReading_ = progress_.lines;
    }
    report();
}

void ConsoleLoadView::setSerialNoText(const QString&) {
    stampDone_ = true;
}

void ConsoleLoadView::firmwareLineSent() {
    if (firstLineAt_ < 0)
        firstLineAt_ = clock_.seconds();
    ++progress_.lines;
    report();
}

void ConsoleLoadView::showStage(const QString& stage) {
    progress_.stage = stage;
    report();
}
