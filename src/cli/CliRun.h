// The console loader as a whole, without main(): reads the command line, refuses bad input
// with one line on stderr, answers --help and --version, runs the command it names from the
// command table and returns the exit code.
#pragma once

#include "cli/CliEnvironment.h"

#include <QStringList>

#include <atomic>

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

    CliEnvironment env_;
    std::atomic<bool> stop_{false};
};
