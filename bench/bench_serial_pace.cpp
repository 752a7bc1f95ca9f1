// The serial load at the wire's pace, on the real termios port over a pseudo-terminal whose
// transmit queue the tests' tty shim models (run with it preloaded, as scripts/bench does):
// - a USB-serial adapter (1 ms USB frames, a FIFO emptying at the line rate): the 40 kB
//   sample's lines written byte by byte and line by line, against the wire's own time;
//   target: line by line within 10% of the wire at 115200 and 9,600 bit/s;
// - a UART (the queue empties at the line rate from the write's call): byte by byte, COMPrint
//   against the bare spin on the queue count (write a byte, read TIOCOUTQ until it is 0), in
//   turns; CPU of the sending thread per wall second, time per byte against the wire's
//   character time and the spin's, and the wake-up lateness the pacer measured; beside them
//   the CPU per byte of a write, a sleep of a character and the reading after it, the least
//   that any pacer that sleeps once a byte spends on this machine; targets: at most 25% of a
//   core at 115200 and 5% at 9,600, and per byte within 3% of the wire. At 115200 also with
//   every sleep made to end 20 us and 40 us later still, as a virtual machine's timer does: the
//   targets hold whatever the timer does.
#include "../tests/fakes/PtyPair.h"
#include "core/Pacer.h"
#include "platform/QtEventPump.h"
#include "platform/SteadyClock.h"
#include "platform/TermiosSerialPort.h"
#include "sim/SampleFirmware.h"
#include "transports/SerialTransport.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {
struct Figures {
    double wall = 0; // seconds
    double cpu = 0;  // seconds of the sending thread
    long long bytes = 0;
    bool failed = false;
    double lateness = 0; // the pacer's wake-up lateness at the end, seconds
};

// The machine's clock with every sleep ending a fixed time later, as a slower timer's do.
class LateClock : public SteadyClock {
public:
    explicit LateClock(double extra) : extra_(extra) {}
    void sleep(double seconds) override { SteadyClock::sleep(seconds + extra_); }

private:
    double extra_;
};

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The printer's side: a thread that reads what has reached the pty's master every millisecond.
// It does not wait on the master: a reader woken by every byte would charge each write for a
// wake-up that a real line does not cost.
class Printer {
public:
    Printer() {
        thread_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                pollfd p{pty.master(), POLLIN, 0};
                if (::poll(&p, 1, 0) > 0 && ::read(pty.master(), buffer, sizeof buffer) < 0)
                    break;
            }
        });
    }
    ~Printer() {
        stop_ = true;
        thread_.join();
    }
    PtyPair pty;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One payload per line of the 40 kB sample, each line ended by CR LF.
QByteArrayList samplePayloads() {
    QByteArrayList payloads;
    for (const QByteArray& line : makeSampleFirmware(16384).text.split('\n'))
        if (!line.isEmpty())
            payloads << line + "\r\n";
    return payloads;
}

// The serial link on COM1 at 8N1 on the real clock, written the way given.
struct SerialLink {
    SerialLink(int16_t baudCode, SerialWrite way, double extraLateness) : clock(extraLateness) {
        Init_Setting(shared);
        shared.Setting.COMBaud = baudCode;
        serial.applyLineSettings();
        serial.setSerialWrite(way);
    }
    LateClock clock;
    QtEventPump pump;
    Pacer pacer{clock, pump};
    Shared shared;
    const DeviceMap devices = DeviceMap::fromEnvironment();
    TermiosSerialPort port{devices};
    SerialTransport serial{shared, pacer, port};
};

// COMPrint of every payload, the sleeps ending extraLateness seconds late on top.
Figures sendWithComPrint(const QByteArrayList& payloads, int16_t baudCode, SerialWrite way,
                         double extraLateness = 0) {
    SerialLink link(baudCode, way, extraLateness);
    link.serial.openStep();
    Figures f;
    const double start = link.clock.seconds();
    const double cpuStart = threadCpuSeconds();
    for (const QByteArray& payload : payloads) {
        if (isSet(link.shared.State.ErrFlag))
            break;
        link.serial.COMPrint(payload);
        f.bytes += payload.size();
    }
    f.cpu = threadCpuSeconds() - cpuStart;
    f.wall = link.clock.seconds() - start;
    f.failed = isSet(link.shared.State.ErrFlag);
    f.lateness = link.pacer.wakeLateness();
    link.serial.closeStep();
    return f;
}

// The per-byte rule without the pacer: write a byte, sleep the given seconds (0: not at all),
// read the queue count until it is 0. Without the sleep it is the spin; with a sleep of a
// character, the least CPU any pacer that sleeps once a byte can spend: the write, one sleep and
// the reading after it.
Figures sendByTheRule(long long bytes, int16_t baudCode, double sleepSeconds) {
    SteadyClock clock;
    const DeviceMap devices = DeviceMap::fromEnvironment();
    TermiosSerialPort port(devices);
    port.selectPort(1);
    port.setLineSettings(lineSettingsText(baudCode, 0, 8));
    Figures f;
    if (!port.open()) {
        f.failed = true;
        return f;
    }
    const QByteArray byte(1, 'S');
    const double start = clock.seconds();
    const double cpuStart = threadCpuSeconds();
    for (; f.bytes < bytes && !f.failed; ++f.bytes) {
        f.failed = !port.write(byte);
        clock.sleep(sleepSeconds);
        while (!f.failed && port.bytesWaitingToSend() > 0) {
        }
    }
    f.cpu = threadCpuSeconds() - cpuStart;
    f.wall = clock.seconds() - start;
    port.close();
    return f;
}

const char* verdict(bool met) {
    return met ? "OK" : "MISSED";
}

void usbAdapter(const QByteArrayList& payloads) {
    qputenv("VANTELLO_SHIM_LINE", "usb");
    const Figures bytes = sendWithComPrint(payloads, 1152, SerialWrite::Byte);
    for (const int16_t code : {int16_t(1152), int16_t(96)}) {
        const Figures lines = sendWithComPrint(payloads, code, SerialWrite::Line);
        const double wire = static_cast<double>(lines.bytes) * 10 / (code * 100);
        const double ratio = lines.wall / wire;
        std::printf("USB adapter model, %d bit/s, %lld bytes line by line: %.2f s against the "
                    "wire's %.2f s = %.3f (target <= 1.10), %.1f%% CPU %s%s\n",
                    code * 100, lines.bytes, lines.wall, wire, ratio, 100 * lines.cpu / lines.wall,
                    verdict(ratio <= 1.10 && !lines.failed), lines.failed ? " (send failed)" : "");
        if (code == 1152)
            std::printf("USB adapter model, 115200 bit/s, byte by byte: %.2f s, %.0f bytes/s, "
                        "%.1f times the line by line time%s\n",
                        bytes.wall, bytes.bytes / bytes.wall, bytes.wall / lines.wall,
                        bytes.failed ? " (send failed)" : "");
    }
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Rounds of COMPrint and of the spin over the same bytes, taken in turns so that both meet the
// same machine (a shared one changes from second to second); the figures are the rounds'
// medians.
void uart(const QByteArrayList& payloads) {
    qputenv("VANTELLO_SHIM_LINE", "uart");
    struct Rate {
        int16_t code;
        int lines; // of the sample: about 3.5 s of wire at either rate
        double cpuTarget;
        double extraLateness; // seconds added to every sleep
    };
    constexpr int Rounds = 7;
    for (const Rate& rate : {Rate{1152, 511, 0.25, 0}, Rate{1152, 511, 0.25, 20e-6},
                             Rate{1152, 511, 0.25, 40e-6}, Rate{96, 42, 0.05, 0}}) {
        const int perRound = rate.lines / Rounds;
        QList<double> oursUs, spinUs, wireRatios, cpus, latenessUs, oursCpuUs, floorCpuUs;
        long long bytes = 0;
        bool failed = false;
        const double characterUs = 1e7 / (rate.code * 100);
        for (int round = 0; round < Rounds; ++round) {
            const QByteArrayList part = payloads.mid(round * perRound, perRound);
            const Figures ours =
                sendWithComPrint(part, rate.code, SerialWrite::Byte, rate.extraLateness);
            const Figures spin = sendByTheRule(ours.bytes, rate.code, 0);
            const Figures floor = sendByTheRule(ours.bytes, rate.code, characterUs / 1e6);
            oursUs << ours.wall * 1e6 / ours.bytes;
            spinUs << spin.wall * 1e6 / spin.bytes;
            wireRatios << oursUs.last() / characterUs;
            cpus << ours.cpu / ours.wall;
            latenessUs << ours.lateness * 1e6;
            oursCpuUs << ours.cpu * 1e6 / ours.bytes;
            floorCpuUs << floor.cpu * 1e6 / floor.bytes;
            bytes += ours.bytes;
            failed = failed || ours.failed || spin.failed || floor.failed;
        }
        const double ratio = median(wireRatios);
        const double cpu = median(cpus);
        std::printf("UART model, %d bit/s, sleeps %.0f us later than the machine's, %lld bytes "
                    "byte by byte in %d rounds, each in turn with the spin (medians): %.1f us "
                    "per byte, %.3f of the wire's %.1f us (target <= 1.03; rounds %.3f to "
                    "%.3f), the spin %.1f us (%.3f of the wire); CPU %.1f%% of a core (target "
                    "<= %.0f%%), %.1f us per byte, where a write, a sleep and one reading take "
                    "%.1f us (%.1f%% of a core at the wire's pace); wake-up lateness measured "
                    "%.1f us %s%s\n",
                    rate.code * 100, rate.extraLateness * 1e6, bytes, Rounds, median(oursUs), ratio,
                    characterUs, *std::min_element(wireRatios.begin(), wireRatios.end()),
                    *std::max_element(wireRatios.begin(), wireRatios.end()), median(spinUs),
                    median(spinUs) / characterUs, 100 * cpu, 100 * rate.cpuTarget,
                    median(oursCpuUs), median(floorCpuUs), 100 * median(floorCpuUs) / characterUs,
                    median(latenessUs), verdict(ratio <= 1.03 && cpu <= rate.cpuTarget && !failed),
                    failed ? " (send failed)" : "");
    }
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariable("LD_PRELOAD").contains("vantello_tty_shim")) {
        std::printf("bench_serial_pace: run with the tests' tty shim preloaded\n");
        return 1;
    }
    Printer printer;
    if (!printer.pty.ok()) {
        std::printf("bench_serial_pace: no pseudo-terminal available\n");
        return 1;
    }
    qputenv("VANTELLO_COM1", printer.pty.slavePath());
    qputenv("VANTELLO_SHIM_TTY", printer.pty.slavePath());
    qputenv("VANTELLO_SHIM_DSR", "1");
    const QByteArrayList payloads = samplePayloads();
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == u"uart")
        uart(payloads);
    if (only.isEmpty() || only == u"usb")
        usbAdapter(payloads);
    return 0;
}
