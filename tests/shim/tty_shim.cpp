// Test-only LD_PRELOAD shim: gives one pseudo-terminal what a UART has and a pty lacks, so the
// real termios serial code can run against it. For the tty named by VANTELLO_SHIM_TTY it
// answers TIOCMGET and TIOCOUTQ, keeps the character size and parity that were set (the pty
// driver forces 8 bits, no parity) and leaves out exclusive mode (TIOCEXCL): the printer side
// holds the slave open too, so a real exclusive mode would lock a program that is not root out
// of its own next open. Everything else passes through.
//   VANTELLO_SHIM_DSR=1           DSR asserted, 0 not; unset: DSR is what the simulator's pty
//                                 face shows in the window size (ws_xpixel 1: asserted)
//   VANTELLO_SHIM_DRAIN_POLLS=N   after each write the bytes stay queued for N TIOCOUTQ
//                                 readings, then the queue is empty; -1: it never drains
// The variables are read at every call, so a test changes them while it runs.
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

// The kernel's own constants: <sys/ioctl.h> would declare ioctl as noexcept, which the
// definition below cannot match.
#include <asm/termios.h>

namespace {
int queued = 0;    // bytes the shim pretends are still in the transmit queue
int pollsLeft = 0; // TIOCOUTQ readings until they drain
constexpr tcflag_t FrameBits = CSIZE | PARENB;
tcflag_t frame = 0; // size and parity bits last set
bool frameSet = false;

// True when fd is the tty the test named.
bool isShimTty(int fd) {
    const char* path = std::getenv("VANTELLO_SHIM_TTY");
    struct stat named = {};
    struct stat given = {};
    return path && *path && ::stat(path, &named) == 0 && ::fstat(fd, &given) == 0 &&
           S_ISCHR(given.st_mode) && given.st_rdev == named.st_rdev;
}

int envInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}
} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    using RealIoctl = int (*)(int, unsigned long, void*);
    static const auto real = reinterpret_cast<RealIoctl>(::dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if ((request == TIOCMGET || request == TIOCOUTQ) && isShimTty(fd)) {
        int* value = static_cast<int*>(arg);
        if (request == TIOCMGET) {
            const int fixed = envInt("VANTELLO_SHIM_DSR", -1);
            winsize size = {};
            const bool asserted =
                fixed >= 0 ? fixed == 1 : real(fd, TIOCGWINSZ, &size) == 0 && size.ws_xpixel == 1;
            *value = asserted ? TIOCM_DSR : 0;
        } else {
            const bool never = envInt("VANTELLO_SHIM_DRAIN_POLLS", 0) < 0;
            if (queued > 0 && !never && pollsLeft-- <= 0)
                queued = 0;
            *value = queued;
        }
        return 0;
    }
    if (request == TIOCEXCL && isShimTty(fd))
        return 0;
    // c_cflag sits at the same place in termios and termios2.
    const bool setting = request == TCSETS || request == TCSETSW || request == TCSETSF ||
                         request == TCSETS2 || request == TCSETSW2 || request == TCSETSF2;
    const bool getting = request == TCGETS || request == TCGETS2;
    if ((setting || getting) && isShimTty(fd)) {
        auto* attributes = static_cast<termios*>(arg);
        if (setting) {
            frame = attributes->c_cflag & FrameBits;
            frameSet = true;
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
    const ssize_t written = real(fd, buffer, count);
    if (written > 0 && isShimTty(fd)) {
        queued += static_cast<int>(written);
        pollsLeft = envInt("VANTELLO_SHIM_DRAIN_POLLS", 0);
    }
    return written;
}
