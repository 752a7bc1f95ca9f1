/*
 * Carries a stop signal from its handler into the event loop: the handler writes the signal number
 * as one byte into a socket pair, and a notifier on the other end emits it as stopRequested. The
 * pair and the exit code are file-level because a plain handler function gets no object.
 */
#include "platform/StopSignals.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal handler may only write to a descriptor; the event loop reads the other end.
int pipeEnds[2] = {-1, -1};
volatile sig_atomic_t exitCodeOnStop = -1;

void onSignal(int signalNumber) {
    // _exit may be called in a signal handler; exit() may not, as it runs atexit handlers.
    if (exitCodeOnStop >= 0)
        ::_exit(exitCodeOnStop);
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
}
} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(pipeEnds[1], &byte, 1) == 1)
            emit stopRequested(byte);
    });
    // Handlers are installed last, once the pair they write to exists.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : Signals)
        ::sigaction(signalNumber, &action, nullptr);
}

void StopSignals::endProcessOnStop(int exitCode) {
    exitCodeOnStop = exitCode;
}

StopSignals::~StopSignals() {
    // Default actions return before the descriptors close, so no later signal writes to a closed
    // one.
    for (const int signalNumber : Signals)
        ::signal(signalNumber, SIG_DFL);
    notifier_.reset();
    for (int& end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}
