// A whole START over the real LAN link to the printer simulator (a separate process on
// loopback), on the real clock and event loop. Prints the line loop's time against its pacing
// floor (10 ms per line), the CPU time over the wall time of the run, and the peak memory.
// Usage: bench_lan_load [image-bytes]   (16384 gives a 39,992-byte file, 528000 the largest)
#include "LanLoadBench.h"
#include "commands/PrinterCommands.h"
#include "core/LinkCore.h"
#include "platform/QtEventPump.h"
#include "platform/QtTcpSocketService.h"
#include "platform/SteadyClock.h"
#include "transports/NetworkTransport.h"
#include "ui/LoadView.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
long peakKiB() {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    const QRegularExpression hwm(R"(VmHWM:\s+(\d+))");
    const auto m = hwm.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

// Writing 5 to clear_refs resets VmHWM to the present resident size.
void resetPeak() {
    QFile refs("/proc/self/clear_refs");
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

struct NoPointer : PointerService {
    void showHourglass() override {}
    void showDefault() override {}
};

// Notes when the loading display starts and when the load time is shown.
struct TimingView : LoadView, LoadEvents {
    explicit TimingView(Clock& c) : clock(c) {}
    void setStartEnabled(bool) override {}
    void setStartVisible(bool) override {}
    void setMenusEnabled(bool) override {}
    void setSerialNoControlsEnabled(bool) override {}
    void setLoadTimeVisible(bool) override {}
    void setLoadTimeCaption(const QString& text) override {
        if (!text.isEmpty()) {
            loopEnd = clock.seconds();
            loadTime = text;
        }
    }
    void setNowLoadingVisible(bool) override {}
    void setProgressVisible(bool) override {}
    void setProgressCaption(const QString& text) override {
        if (text == "0%")
            displayShown = clock.seconds();
    }
    void progressChanged(int) override {}
    void setSerialNoText(const QString&) override {}
    bool loadDespiteCheck(const FirmwareProblem&) override { return true; }
    void stageStarted(LoadStage) override {}
    void stageEnded(LoadStage, bool) override {}
    void serialNoSent(const QString&, bool) override {}
    void firmwareLineSent(qint64) override {}

    Clock& clock;
    double displayShown = 0, loopEnd = 0;
    QString loadTime;
};
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int imageBytes = argc > 1 ? std::atoi(argv[1]) : 16384;

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.hex");
    // The sample is dropped and the peak reset before the load, so the peak memory is the load's
    // own.
    const SampleFile file = writeSampleFile(path, imageBytes);
    const qsizetype fileBytes = file.bytes, lines = file.lines;
    resetPeak();

    QProcess sim;
    const int port = startSimulator(sim);
    if (port == 0)
        return 1;

    SteadyClock clock;
    QtEventPump pump;
    Pacer pacer(clock, pump);
    Shared shared;
    Init_Setting(shared);
    shared.Setting.Interface = InterfaceLan;
    shared.Setting.LANPrnIP = {127, 0, 0, 1};
    shared.Setting.LANSendPort = static_cast<int16_t>(port);
    shared.State.FirmwarePath = path;
    shared.State.BlockSize = static_cast<int32_t>(fileBytes / 100 + 110);

    PrintedMessages messages;
    NoPointer pointer;
    TimingView view(clock);
    QtTcpSocketService socket;
    NetworkTransport lan(shared, pacer, socket, messages);
    LinkCore link(shared, messages);
    link.setTransport(InterfaceLan, &lan);
    PrinterCommands commands(shared, pacer, link, messages, pointer, view, &view);
    LoadSequence& sequence = commands.sequence();

    const RunTimes run = timeStart(clock, sim, [&] { sequence.start({}); });
    const double wall = run.wall, cpu = run.cpu;

    const double loop = view.loopEnd - view.displayShown - 2.0;
    const double floor = lines * 0.010;
    std::printf("LAN line loop, %lld bytes, %lld lines: %.2f s against a floor of %.2f s, ratio "
                "%.3f (target <= 1.03); caption \"%s\"\n",
                static_cast<long long>(fileBytes), static_cast<long long>(lines), loop, floor,
                loop / floor, qPrintable(view.loadTime));
    std::printf("START CPU over wall, %lld bytes: %.2f s CPU in %.2f s, %.2f%% of one core "
                "(target <= 5%%)\n",
                static_cast<long long>(fileBytes), cpu, wall, 100.0 * cpu / wall);
    std::printf("Peak memory, %lld bytes: %ld KiB\n", static_cast<long long>(fileBytes), peakKiB());
    return view.loadTime.isEmpty() ? 1 : 0;
}
