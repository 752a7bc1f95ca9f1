// Runs inside the kernel test guest beside vantello-cli, on the guest kernel's own drivers:
//   settings DEVICE   prints the line settings the kernel keeps for the port (TCGETS2), as
//                     "speed=14400/14400 data=7 parity=E stop=1 crtscts=0 iflag=0 oflag=0
//                     lflag=0"
//   hold DEVICE       takes the port as serial programs do (flock and TIOCEXCL), says "held"
//                     and keeps it until killed
//   paper-out DEVICE  makes the USB printer gadget (/dev/g_printer0) report paper out, selected
//                     and no error (GADGET_SET_PRINTER_STATUS 38h), which usblp's LPGETSTATUS reads
#include <asm/termbits.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/usb/g_printer.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
int printSettings(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return 1;
    const int sizes[] = {5, 6, 7, 8};
    const char parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
    std::printf("speed=%u/%u data=%d parity=%c stop=%d crtscts=%d iflag=%o oflag=%o lflag=%o\n",
                t.c_ospeed, t.c_ispeed, sizes[(t.c_cflag & CSIZE) >> 4], parity,
                (t.c_cflag & CSTOPB) ? 2 : 1, (t.c_cflag & CRTSCTS) ? 1 : 0, t.c_iflag, t.c_oflag,
                t.c_lflag);
    return 0;
}

int hold(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0)
        return 1;
    std::puts("held");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int paperOut(int fd) {
    constexpr unsigned long PaperOutSelectedNoError = 0x38;
    return ::ioctl(fd, GADGET_SET_PRINTER_STATUS, PaperOutSelectedNoError) < 0 ? 1 : 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "settings") != 0 && std::strcmp(argv[1], "hold") != 0 &&
                      std::strcmp(argv[1], "paper-out") != 0)) {
        std::fputs("usage: uart_guest_port settings|hold|paper-out DEVICE\n", stderr);
        return 2;
    }
    const int fd = ::open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "paper-out") == 0)
        return paperOut(fd);
    return std::strcmp(argv[1], "settings") == 0 ? printSettings(fd) : hold(fd);
}
