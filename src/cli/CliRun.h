// The console loader as a whole, without main(): reads the command line, refuses bad input
// with one line on stderr, runs check and ports, or runs load, stamp and clear-nv as a batch
// over the targets, prints the results and returns the exit code.
#pragma once

#include "cli/TargetPlatform.h"
#include "cli/TargetResult.h"
#include "platform/DeviceNames.h"
#include "platform/TextOutput.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <atomic>

struct CliEnvironment {
    QTextStream& out;   // results: JSON, the check's report, the port list, help, version
    TextOutput& err;    // progress, log lines, errors; never waited for
    bool terminal;      // err is a terminal: progress lines are redrawn in place
    QString programDir; // where Vantello.ini is looked for, as the window does
    TargetPlatformFactory platforms;
    DeviceMap devices; // where the ports the window names live, read once by main
};

class CliRun {
public:
    explicit CliRun(CliEnvironment environment) : env_(std::move(environment)) {}

    // arguments: without the program name. Results that could not be written to out (a full
    // disk, a reader gone) make the exit code 1 at least.
    int run(const QStringList& arguments);

    // Ends the run early, from any thread: no byte goes out after the line in progress, every
    // link closes and each target reports "interrupted".
    void requestStop() { stop_ = true; }

private:
    int runCommand(const QStringList& arguments);
    void error(const QString& text);
    int usageError(const QString& text);
    // With --json, the results' lines on out, one per target.
    void writeJson(bool json, const QList<TargetResult>& results);

    CliEnvironment env_;
    std::atomic<bool> stop_{false};
};
