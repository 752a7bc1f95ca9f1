// The printer end of the UART tests: plays the printer on the host side of the guest's second
// serial port (a pseudo-terminal that QEMU opens as that port's backing tty) or, for the
// reference capture, on a loopback TCP port. It records every byte with its time on the host's
// monotonic clock, answers command frames with the bytes it is told to, and drives DSR through
// the state file that the QEMU shim reads.
//
// The capture has one line per event, the time in seconds first:
//   T data HEX      bytes read in one piece
//   T reply HEX     bytes sent back after a command frame
//   T dsr 0|1       DSR changed
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {
volatile std::sig_atomic_t stopSignal = 0;

double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "uart_printer: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string hex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Writes text to path in one step, so a reader never sees half of it.
void publish(const std::string& path, const std::string& text) {
    const std::string partial = path + ".part";
    FILE* file = std::fopen(partial.c_str(), "w");
    if (!file || std::fputs(text.c_str(), file) < 0 || std::fclose(file) != 0 ||
        std::rename(partial.c_str(), path.c_str()) != 0)
        fail(path);
}

struct Options {
    std::string ptyFile; // serial: write the pty's slave path here
    std::string lanFile; // LAN: write the listening port here
    std::string capture;
    std::string dsrFile;
    long dsrLowAfter = -1; // bytes received before DSR falls; -1: it never does
    long dsrLowDelayMs = 0;
    long dsrLowForMs = -1;                        // -1: it stays low
    std::map<std::string, unsigned char> answers; // command letters -> reply byte
};

const char* const Usage =
    "usage: uart_printer (--pty FILE | --lan FILE) --capture FILE [--dsr-file FILE]\n"
    "       [--dsr-low-after BYTES [--dsr-low-delay MS] [--dsr-low-for MS]]\n"
    "       [--answer CR=41,LP=41]\n";

std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--pty")
            o.ptyFile = value;
        else if (name == "--lan")
            o.lanFile = value;
        else if (name == "--capture")
            o.capture = value;
        else if (name == "--dsr-file")
            o.dsrFile = value;
        else if (name == "--dsr-low-after")
            o.dsrLowAfter = std::stol(value);
        else if (name == "--dsr-low-delay")
            o.dsrLowDelayMs = std::stol(value);
        else if (name == "--dsr-low-for")
            o.dsrLowForMs = std::stol(value);
        else if (name == "--answer") {
            // CR=41,LP=41: letters, "=", two hex digits; pairs separated by commas.
            for (size_t at = 0; at < value.size(); at += 6) {
                if (value.size() < at + 5 || value[at + 2] != '=')
                    return std::nullopt;
                o.answers[value.substr(at, 2)] =
                    static_cast<unsigned char>(std::stoul(value.substr(at + 3, 2), nullptr, 16));
            }
        } else
            return std::nullopt;
    }
    if (argc % 2 == 0 || o.capture.empty() || o.ptyFile.empty() == o.lanFile.empty())
        return std::nullopt;
    return o;
}

class Printer {
public:
    explicit Printer(const Options& options) : options_(options) {
        if (!options.dsrFile.empty())
            setDsr(!(options.dsrLowAfter == 0 && options.dsrLowDelayMs == 0));
    }

    // The capture is kept in memory and written once the link is served: a write to the disk
    // while bytes arrive can be held up for a second on a busy machine, which would show as a
    // pause on the wire that the program never made.
    void writeCapture() const { publish(options_.capture, capture_); }

    // Takes bytes read from the link at time t; returns the reply to send back.
    std::string take(const unsigned char* bytes, size_t size, double t) {
        record(t, "data", hex(bytes, size));
        received_ += static_cast<long>(size);
        std::string reply;
        for (size_t i = 0; i < size; ++i)
            reply += frameByte(bytes[i]);
        if (!reply.empty())
            record(now(), "reply",
                   hex(reinterpret_cast<const unsigned char*>(reply.data()), reply.size()));
        return reply;
    }

    // Moves DSR along its plan; returns the milliseconds until its next change, or -1.
    int driveDsr() {
        if (options_.dsrFile.empty() || options_.dsrLowAfter < 0)
            return -1;
        const double t = now();
        if (!fallAt_ && received_ >= options_.dsrLowAfter)
            fallAt_ = t + options_.dsrLowDelayMs / 1000.0;
        if (fallAt_ && !fallen_ && t >= *fallAt_) {
            fallen_ = true;
            setDsr(false);
            if (options_.dsrLowForMs >= 0)
                riseAt_ = t + options_.dsrLowForMs / 1000.0;
        }
        if (riseAt_ && t >= *riseAt_) {
            riseAt_.reset();
            setDsr(true);
        }
        const std::optional<double> next = !fallAt_ ? std::nullopt : !fallen_ ? fallAt_ : riseAt_;
        return next ? static_cast<int>((*next - t) * 1000) + 1 : -1;
    }

private:
    // A command frame is ESC 'Z', two letters and the access string: 21 bytes.
    std::string frameByte(unsigned char byte) {
        constexpr size_t FrameSize = 21;
        if (byte == 0x1B)
            frame_.clear();
        if (byte != 0x1B && frame_.empty())
            return {};
        frame_ += static_cast<char>(byte);
        if (frame_.size() == 2 && byte != 'Z')
            frame_.clear();
        if (frame_.size() < FrameSize)
            return {};
        const auto answer = options_.answers.find(frame_.substr(2, 2));
        frame_.clear();
        return answer == options_.answers.end() ? std::string()
                                                : std::string(1, static_cast<char>(answer->second));
    }

    void setDsr(bool up) {
        publish(options_.dsrFile, up ? "1" : "0");
        record(now(), "dsr", up ? "1" : "0");
    }

    void record(double t, const char* event, const std::string& value) {
        char time[32];
        std::snprintf(time, sizeof time, "%.6f ", t);
        capture_ += time + std::string(event) + ' ' + value + '\n';
    }

    const Options& options_;
    std::string capture_;
    long received_ = 0;
    std::string frame_;
    std::optional<double> fallAt_;
    std::optional<double> riseAt_;
    bool fallen_ = false;
};

// The pseudo-terminal whose slave QEMU opens. Its slave is raw in every direction (no LF to
// CR LF above all: QEMU turns output processing on and keeps the rest), and held open here so
// the master never reads a hang-up.
int openPty(const std::string& pathFile) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        fail("pseudo-terminal");
    const std::string slavePath = ::ptsname(master);
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (slave < 0 || ::tcgetattr(slave, &raw) != 0)
        fail(slavePath);
    raw.c_iflag = 0;
    raw.c_oflag = 0;
    raw.c_lflag = 0;
    raw.c_cflag = CS8 | CREAD | CLOCAL;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(slave, TCSANOW, &raw) != 0)
        fail(slavePath);
    publish(pathFile, slavePath + "\n");
    return master;
}

int listenLan(const std::string& portFile) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(server, 1) != 0 ||
        ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        fail("loopback listener");
    publish(portFile, std::to_string(ntohs(address.sin_port)) + "\n");
    return server;
}

// Serves the link until SIGTERM or SIGINT. On the LAN one connection follows another (a
// stamp opens the link again); the pty is one link for the whole run. The two signals are
// blocked but inside the wait (waitMask), so one that comes just before it ends the wait
// instead of being missed by it.
void serve(Printer& printer, int pty, int server, const sigset_t& waitMask) {
    int link = pty;
    unsigned char buffer[4096];
    while (!stopSignal) {
        pollfd watched{link >= 0 ? link : server, POLLIN, 0};
        const int waitMs = printer.driveDsr();
        const timespec limit{waitMs / 1000, (waitMs % 1000) * 1000000L};
        const int ready = ::ppoll(&watched, 1, waitMs < 0 ? nullptr : &limit, &waitMask);
        if (ready < 0 && errno != EINTR)
            fail("poll");
        if (ready <= 0)
            continue;
        if (link < 0) {
            link = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            continue;
        }
        const ssize_t n = ::read(link, buffer, sizeof buffer);
        if (n > 0) {
            const std::string reply = printer.take(buffer, static_cast<size_t>(n), now());
            if (!reply.empty() && ::write(link, reply.data(), reply.size()) < 0)
                fail("reply");
        } else if (n == 0 && link != pty) {
            ::close(link);
            link = -1;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            fail("read");
        }
        printer.driveDsr();
    }
}

void onStop(int) {
    stopSignal = 1;
}
} // namespace

int main(int argc, char** argv) {
    std::optional<Options> options;
    try {
        options = parseOptions(argc, argv);
    } catch (const std::exception&) { // a number that is not one
    }
    if (!options) {
        std::fputs(Usage, stderr);
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = onStop;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    sigset_t stops;
    sigset_t waitMask;
    ::sigemptyset(&stops);
    ::sigaddset(&stops, SIGTERM);
    ::sigaddset(&stops, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stops, &waitMask);

    Printer printer(*options);
    if (!options->ptyFile.empty())
        serve(printer, openPty(options->ptyFile), -1, waitMask);
    else
        serve(printer, -1, listenLan(options->lanFile), waitMask);
    printer.writeCapture();
    return 0;
}
