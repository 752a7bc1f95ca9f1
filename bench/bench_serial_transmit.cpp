// Microseconds per byte that COMPrint costs on the real termios port: firmware lines go to a
// pseudo-terminal whose other side a thread keeps reading. A pty's transmit queue is always
// empty, so nothing waits for the line. The verdict is on the whole cost, which bounds our own;
// the bare kernel calls per byte (one write, one TIOCOUTQ) are timed beside it to show how
// little of it is ours. Best of three runs each. Target: at most 10 us per byte.
#include "../tests/fakes/PtyPair.h"
#include "core/Pacer.h"
#include "platform/QtEventPump.h"
#include "platform/SteadyClock.h"
#include "platform/TermiosSerialPort.h"
#include "transports/SerialTransport.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/ioctl.h>
#include <thread>

namespace {
// A pty has no modem lines; the printer here is always ready.
class AlwaysReadyPort : public TermiosSerialPort {
public:
    using TermiosSerialPort::TermiosSerialPort;
    bool dsr() override { return isOpen(); }
};

// Seconds for the bare kernel calls COMPrint makes per byte, on the pty opened anew (the
// port must be closed: it holds the tty exclusively).
double kernelCallsSeconds(const PtyPair& pty, long long bytes, Clock& clock) {
    const int fd = ::open(pty.slavePath().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    const char byte = 'S';
    int queued = 0;
    const double start = clock.seconds();
    for (long long i = 0; i < bytes; ++i) {
        while (::write(fd, &byte, 1) != 1) {
        }
        ::ioctl(fd, TIOCOUTQ, &queued);
    }
    const double seconds = clock.seconds() - start;
    ::close(fd);
    return seconds;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PtyPair pty;
    if (!pty.ok()) {
        std::printf("bench_serial_transmit: no pseudo-terminal available\n");
        return 1;
    }
    DeviceMap devices;
    devices.setSerial(1, QString::fromLocal8Bit(pty.slavePath()));

    std::atomic<bool> stop{false};
    std::thread printer([&] {
        char buffer[4096];
        while (!stop) {
            pollfd p{pty.master(), POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                if (::read(pty.master(), buffer, sizeof buffer) < 0)
                    break;
            }
        }
    });

    SteadyClock clock;
    QtEventPump pump;
    Pacer pacer(clock, pump);
    Shared shared;
    Init_Setting(shared);
    shared.Setting.COMBaud = 1152;
    AlwaysReadyPort port(devices);
    SerialTransport serial(shared, pacer, port);
    serial.applyLineSettings();

    const QByteArray line =
        "S3250000100048656C6C6F2C207072696E74657221000000000000000000000000000000007A\r\n";
    const int lines = 2000;
    const long long bytes = static_cast<long long>(lines) * line.size();
    double best = 1e9, bestKernel = 1e9;
    for (int run = 0; run < 3 && !isSet(shared.State.ErrFlag); ++run) {
        serial.openStep();
        const double start = clock.seconds();
        for (int i = 0; i < lines && !isSet(shared.State.ErrFlag); ++i)
            serial.COMPrint(line);
        best = std::min(best, clock.seconds() - start);
        serial.closeStep();
        bestKernel = std::min(bestKernel, kernelCallsSeconds(pty, bytes, clock));
    }
    stop = true;
    printer.join();

    const double perByte = best * 1e6 / bytes;
    std::printf(
        "COMPrint over a pty: %.2f us per byte (the bare write and TIOCOUTQ alone: %.2f us; "
        "target <= 10 us) %s%s\n",
        perByte, bestKernel * 1e6 / bytes, perByte <= 10.0 ? "OK" : "MISSED",
        isSet(shared.State.ErrFlag) ? " (send failed)" : "");
    return 0;
}
