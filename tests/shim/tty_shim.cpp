// Test-only LD_PRELOAD shim: gives one pseudo-terminal what a UART has and a pty lacks, so the
// real termios serial code (the loader's own in the unit tests, QEMU's 16550 backend in the
// kernel test) can run against it. For the tty named by VANTELLO_SHIM_TTY it
// answers TIOCMGET, TIOCOUTQ and TIOCGSERIAL, keeps the character size and parity that were
// set (the pty driver forces 8 bits, no parity) and leaves out exclusive mode (TIOCEXCL): the
// printer side holds the slave open too, so a real exclusive mode would lock a program that is
// not root out of its own next open. Everything else passes through.
//   VANTELLO_SHIM_DSR=1           DSR asserted, 0 not; unset: DSR comes from one of two sources
//   VANTELLO_SHIM_DSR_FILE=FILE   the first byte of FILE ('1': asserted), which the kernel
//                                 test's printer end rewrites as it goes; unset: what the
//                                 simulator's pty face shows in the window size (ws_xpixel 1:
//                                 asserted)
//   VANTELLO_SHIM_LINE=uart       the transmit queue empties at the line rate set on the tty
//                                 (bits per character / bit/s), as a UART's does; the line
//                                 starts on a byte when its write is called, as a UART's driver
//                                 hands the byte over inside the call
//   VANTELLO_SHIM_LINE=usb        a USB-serial adapter: written bytes leave the queue only at
//                                 the next 1 ms USB frame, into the adapter's FIFO, which
//                                 empties at the line rate; while it is full they wait
//   VANTELLO_SHIM_DRAIN_POLLS=N   with no line model: after each write the bytes stay queued
//                                 for N TIOCOUTQ readings, then the queue is empty; -1 (with
//                                 any model): it never drains
//   VANTELLO_SHIM_UART_TYPE=N     TIOCGSERIAL reports UART type N (0: none behind the node)
//   VANTELLO_SHIM_WIRE=FILE       every write to the tty is appended to FILE as a line of hex
// The variables are read at every call, so a test changes them while it runs.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// The kernel's own constants: <sys/ioctl.h> would declare ioctl as noexcept, which the
// definition below cannot match.
#include <asm/termios.h>
#include <linux/serial.h>

namespace {
constexpr tcflag_t FrameBits = CSIZE | PARENB;
tcflag_t frame = 0; // size and parity bits last set
bool frameSet = false;
double characterSeconds = 10.0 / 9600; // of the line settings last set

// The queue of the drain-poll count.
int queued = 0;    // bytes the shim pretends are still in the transmit queue
int pollsLeft = 0; // TIOCOUTQ readings until they drain

// The UART model: when the last byte written leaves the line.
double lineFreeAt = 0;

// The USB adapter model: bytes in the kernel's queue, and the adapter's FIFO level at a time.
constexpr double FrameSeconds = 1e-3;
constexpr double AdapterFifoBytes = 256;
double usbQueued = 0;
double fifoLevel = 0;
double fifoAt = 0;       // the time fifoLevel was last brought up to date
long long lastFrame = 0; // the last frame whose transfer has been served

// The descriptor last found to be the named tty, until it is closed, another file is
// duplicated onto it or another tty is named.
std::atomic<int> knownFd{-1};

// The device of the tty the test named, looked up once per name; nullopt when none is named.
std::optional<dev_t> namedDevice() {
    static std::string lastPath;
    static dev_t lastDevice = 0;
    const char* path = std::getenv("VANTELLO_SHIM_TTY");
    if (!path || !*path)
        return std::nullopt;
    if (lastPath != path) {
        struct stat named = {};
        if (::stat(path, &named) != 0)
            return std::nullopt;
        lastPath = path;
        lastDevice = named.st_rdev;
        knownFd = -1;
    }
    return lastDevice;
}

// True when fd is the tty the test named. The descriptor's device is read at each call, so a
// reading of the queue costs about what the kernel's own costs: one system call.
bool isShimTty(int fd) {
    const std::optional<dev_t> device = namedDevice();
    struct stat given = {};
    const bool named =
        device && ::fstat(fd, &given) == 0 && S_ISCHR(given.st_mode) && given.st_rdev == *device;
    if (named)
        knownFd = fd;
    return named;
}

// The same for a write, which already costs the kernel its own call: the descriptor last found
// is taken without reading its device again.
bool isShimTtyWrite(int fd) {
    return namedDevice() && (fd == knownFd || isShimTty(fd));
}

// Called before fd is closed or another file takes its number.
void forgetDescriptor(int fd) {
    knownFd.compare_exchange_strong(fd, -1);
}

int envInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

bool lineModel(const char* name) {
    const char* value = std::getenv("VANTELLO_SHIM_LINE");
    return value && std::strcmp(value, name) == 0;
}

double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Speeds by their Bxxx code; BOTHER carries the speed itself.
unsigned speedOf(const termios2& t) {
    switch (t.c_cflag & CBAUD) {
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return t.c_ospeed;
    }
}

void takeLineSettings(const termios2& t, bool withSpeed) {
    const tcflag_t sizes[] = {5, 6, 7, 8};
    const unsigned dataBits = sizes[(t.c_cflag & CSIZE) >> 4];
    const unsigned bits =
        1 + dataBits + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
    const unsigned speed = withSpeed || (t.c_cflag & CBAUD) != BOTHER ? speedOf(t) : 0;
    if (speed > 0)
        characterSeconds = static_cast<double>(bits) / speed;
}

// Serves the USB frames up to the time t: at each, the adapter takes what its FIFO has room
// for, and the FIFO empties at the line rate in between.
void serveFrames(double t) {
    const long long frameNow = static_cast<long long>(std::floor(t / FrameSeconds));
    for (long long f = lastFrame + 1; f <= frameNow && usbQueued > 0; ++f) {
        const double at = static_cast<double>(f) * FrameSeconds;
        fifoLevel = std::max(0.0, fifoLevel - (at - fifoAt) / characterSeconds);
        fifoAt = at;
        const double taken = std::min(usbQueued, std::floor(AdapterFifoBytes - fifoLevel));
        usbQueued -= taken;
        fifoLevel += taken;
    }
    lastFrame = frameNow;
}

// Bytes written but not yet taken: by the line, the adapter, or N readings.
int waitingToSend() {
    if (envInt("VANTELLO_SHIM_DRAIN_POLLS", 0) < 0)
        return std::max(queued, 1);
    if (lineModel("uart"))
        return static_cast<int>(std::ceil(std::max(0.0, lineFreeAt - now()) / characterSeconds));
    if (lineModel("usb")) {
        serveFrames(now());
        return static_cast<int>(usbQueued);
    }
    if (queued > 0 && pollsLeft-- <= 0)
        queued = 0;
    return queued;
}

void queueWritten(int count, double t) {
    queued += count;
    pollsLeft = envInt("VANTELLO_SHIM_DRAIN_POLLS", 0);
    lineFreeAt = std::max(lineFreeAt, t) + count * characterSeconds;
    serveFrames(t);
    usbQueued += count;
}

void discardQueued() {
    queued = 0;
    lineFreeAt = 0;
    usbQueued = 0;
    fifoLevel = 0;
}

// DSR as the test set it: fixed, from the printer end's file, or from the simulator's window size.
bool dsrAsserted(int fd, int (*real)(int, unsigned long, void*)) {
    const int fixed = envInt("VANTELLO_SHIM_DSR", -1);
    if (fixed >= 0)
        return fixed == 1;
    if (const char* path = std::getenv("VANTELLO_SHIM_DSR_FILE"); path && *path) {
        char state = '0';
        const int file = ::open(path, O_RDONLY | O_CLOEXEC);
        if (file >= 0) {
            if (::read(file, &state, 1) != 1)
                state = '0';
            ::close(file);
        }
        return state == '1';
    }
    winsize size = {};
    return real(fd, TIOCGWINSZ, &size) == 0 && size.ws_xpixel == 1;
}

void recordWire(const void* buffer, ssize_t count) {
    const char* path = std::getenv("VANTELLO_SHIM_WIRE");
    if (!path || !*path)
        return;
    using RealWrite = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<RealWrite>(::dlsym(RTLD_NEXT, "write"));
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const char digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::string line;
    for (ssize_t i = 0; i < count; ++i)
        line += {digits[bytes[i] >> 4], digits[bytes[i] & 0xF]};
    line += '\n';
    real(fd, line.data(), line.size());
    ::close(fd);
}
} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    using RealIoctl = int (*)(int, unsigned long, void*);
    static const auto real = reinterpret_cast<RealIoctl>(::dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (!isShimTty(fd))
        return real(fd, request, arg);
    switch (request) {
    case TIOCMGET:
        *static_cast<int*>(arg) = dsrAsserted(fd, real) ? TIOCM_DSR : 0;
        return 0;
    case TIOCOUTQ:
        *static_cast<int*>(arg) = waitingToSend();
        return 0;
    case TIOCEXCL:
        return 0;
    case TIOCGSERIAL:
        if (envInt("VANTELLO_SHIM_UART_TYPE", -1) < 0)
            break;
        *static_cast<serial_struct*>(arg) = serial_struct{};
        static_cast<serial_struct*>(arg)->type = envInt("VANTELLO_SHIM_UART_TYPE", 0);
        return 0;
    case TCFLSH:
        if (reinterpret_cast<long>(arg) != TCIFLUSH)
            discardQueued();
        break;
    default:
        break;
    }
    // c_cflag sits at the same place in termios and termios2.
    const bool setting2 = request == TCSETS2 || request == TCSETSW2 || request == TCSETSF2;
    const bool setting = setting2 || request == TCSETS || request == TCSETSW || request == TCSETSF;
    const bool getting = request == TCGETS || request == TCGETS2;
    if (setting || getting) {
        auto* attributes = static_cast<termios*>(arg);
        if (setting) {
            frame = attributes->c_cflag & FrameBits;
            frameSet = true;
            termios2 given{};
            std::memcpy(&given, arg, setting2 ? sizeof(termios2) : sizeof(termios));
            takeLineSettings(given, setting2);
        }
        const int result = real(fd, request, arg);
        if (result == 0 && getting && frameSet)
            attributes->c_cflag = (attributes->c_cflag & ~FrameBits) | frame;
        return result;
    }
    return real(fd, request, arg);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    using RealWrite = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<RealWrite>(::dlsym(RTLD_NEXT, "write"));
    const double start = now(); // when the line starts on the bytes
    const ssize_t written = real(fd, buffer, count);
    if (written > 0 && isShimTtyWrite(fd)) {
        queueWritten(static_cast<int>(written), start);
        recordWire(buffer, written);
    }
    return written;
}

extern "C" int close(int fd) {
    using RealClose = int (*)(int);
    static const auto real = reinterpret_cast<RealClose>(::dlsym(RTLD_NEXT, "close"));
    forgetDescriptor(fd);
    return real(fd);
}

extern "C" int dup2(int from, int to) {
    using RealDup2 = int (*)(int, int);
    static const auto real = reinterpret_cast<RealDup2>(::dlsym(RTLD_NEXT, "dup2"));
    forgetDescriptor(to);
    return real(from, to);
}

extern "C" int dup3(int from, int to, int flags) {
    using RealDup3 = int (*)(int, int, int);
    static const auto real = reinterpret_cast<RealDup3>(::dlsym(RTLD_NEXT, "dup3"));
    forgetDescriptor(to);
    return real(from, to, flags);
}
