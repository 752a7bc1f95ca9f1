// Test-only LD_PRELOAD shim for QEMU: gives the pseudo-terminal behind the guest's second UART
// the modem-status inputs a pty lacks. QEMU's 16550 reads them with TIOCMGET on its backing
// tty; for the tty named by VANTELLO_UART_TTY this answers DSR from the first byte of the file
// VANTELLO_UART_DSR ('1': asserted), which the printer end rewrites as it goes. Every other
// line stays down, everything else passes through.
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The kernel's own constants: <sys/ioctl.h> would declare ioctl as noexcept, which the
// definition below cannot match.
#include <asm/termios.h>

namespace {
int passOn(int fd, unsigned long request, void* arg) {
    using Ioctl = int (*)(int, unsigned long, void*);
    static const auto next = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, arg);
}

bool isBackingTty(int fd) {
    static const char* const path = std::getenv("VANTELLO_UART_TTY");
    struct stat named = {};
    struct stat given = {};
    return path && ::stat(path, &named) == 0 && ::fstat(fd, &given) == 0 &&
           S_ISCHR(given.st_mode) && given.st_rdev == named.st_rdev;
}

// Read at every call: the printer end replaces the file to change the line.
bool dsrAsserted() {
    const char* path = std::getenv("VANTELLO_UART_DSR");
    char state = '0';
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd >= 0) {
        if (::read(fd, &state, 1) != 1)
            state = '0';
        ::close(fd);
    }
    return state == '1';
}
} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    // An ioctl has at most one argument after the request; passed on as a pointer, an integer
    // argument arrives intact too.
    va_list rest;
    va_start(rest, request);
    void* const arg = va_arg(rest, void*);
    va_end(rest);
    if (request != TIOCMGET || !isBackingTty(fd))
        return passOn(fd, request, arg);
    *static_cast<int*>(arg) = dsrAsserted() ? TIOCM_DSR : 0;
    return 0;
}
