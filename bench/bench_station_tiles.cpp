// Eight tiles of the production desk's window loading eight printer simulators at once (separate
// processes on loopback), through the window as the program builds it, on the real clock and
// event loop: "Start all" is pressed and every tile's run reserves its number, loads and stamps.
// Prints each printer's line loop against its pacing floor (10 ms per line) and the window
// process's CPU over the wall time of the run: the whole process (the printers' threads
// included) and the window's own thread.
// Usage: bench_station_tiles [image-bytes [printers]]   (100000 gives 3,127 lines; 8 printers;
// run it on an X server, for example under xvfb-run, or with QT_QPA_PLATFORM=offscreen)
#include "LanLoadBench.h"
#include "desk/Board.h"
#include "desk/Tile.h"
#include "platform/QtEventPump.h"
#include "platform/SteadyClock.h"
#include "production/FileLedger.h"

#include <QApplication>
#include <QEventLoop>
#include <QMutex>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace {
constexpr int MaxPrinters = 8;

// CPU seconds of the calling thread: the window's own, beside the printers' threads.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A printer's line loop, from the start of its first firmware line's 10 ms wait to the end of
// its last: the short waits after the last slice of flash mode's pauses (the polls before them
// are not the loop's), as many as the firmware has lines (the stamp's that follow are not
// either).
struct LineLoop {
    qsizetype lines = 0; // the firmware's
    double first = -1, last = 0;
    qsizetype waits = 0;
};

// The program's event pump, noting the line loop of its printer.
class LineLoopPump : public QtEventPump {
public:
    LineLoopPump(Clock& clock, LineLoop& loop) : clock_(clock), loop_(loop) {}

    void processFor(double seconds) override {
        const bool inLoad = loop_.waits < loop_.lines;
        if (inLoad && seconds > 0.02) {
            loop_.first = -1;
            loop_.waits = 0;
        }
        const bool lineWait = inLoad && seconds > 0.005 && seconds <= 0.010;
        if (lineWait && loop_.first < 0)
            loop_.first = clock_.seconds();
        QtEventPump::processFor(seconds);
        if (lineWait) {
            loop_.last = clock_.seconds();
            ++loop_.waits;
        }
    }

private:
    Clock& clock_;
    LineLoop& loop_;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int imageBytes = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int printers = std::clamp(argc > 2 ? std::atoi(argv[2]) : MaxPrinters, 1, MaxPrinters);
    QTemporaryDir dir;
    const SampleFile file = writeSampleFile(dir.filePath("bench.hex"), imageBytes);

    std::array<QProcess, MaxPrinters> sims;
    StationSetup setup;
    for (int i = 0; i < printers; ++i) {
        const int port = startSimulator(sims[i]);
        if (port == 0)
            return 1;
        setup.job.links << StationLink{
            StationLinkKind::Lan, QString("127.0.0.1:%1").arg(port), {}, false};
    }
    setup.job.firmware = dir.filePath("bench.hex");
    setup.job.firmwareCrc32 = approveFirmware(setup.job.firmware).crc32;
    setup.job.ledger = setup.ledger = dir.filePath("ledger.jsonl");
    setup.job.log = dir.filePath("station.log");
    initLedger(setup.ledger, "26C0001");
    std::array<LineLoop, MaxPrinters> loops;
    for (LineLoop& loop : loops)
        loop.lines = file.lines;
    setup.platforms = [&loops](int link) {
        auto clock = std::make_unique<SteadyClock>();
        auto pump = std::make_unique<LineLoopPump>(*clock, loops[link]);
        return std::make_unique<LinkPlatform>(std::move(clock), std::move(pump));
    };

    Board board(setup);
    board.show();
    QEventLoop shown;
    QTimer::singleShot(500, &shown, &QEventLoop::quit);
    shown.exec();

    QEventLoop run;
    for (Tile* tile : board.tiles())
        QObject::connect(&tile->runner(), &TileRunner::ended, &run, [&] {
            if (board.counts().loaded + board.counts().failed == printers)
                run.quit();
        });
    SteadyClock clock;
    const double wall0 = clock.seconds(), cpu0 = cpuSeconds(), window0 = threadCpuSeconds();
    board.findChild<QPushButton*>()->click(); // "Start all", the first button
    run.exec();
    const double wall = clock.seconds() - wall0, cpu = cpuSeconds() - cpu0;
    const double window = threadCpuSeconds() - window0;
    for (int i = 0; i < printers; ++i) {
        sims[i].terminate();
        sims[i].waitForFinished(10000);
    }

    double worst = 0;
    for (int i = 0; i < printers; ++i) {
        const double loop = loops[i].last - loops[i].first;
        const double floor = static_cast<double>(file.lines) * 0.010;
        worst = std::max(worst, loop / floor);
        std::printf("Station tile %d LAN line loop, %lld lines: %.2f s against a floor of %.2f s, "
                    "ratio %.3f\n",
                    i + 1, static_cast<long long>(file.lines), loop, floor, loop / floor);
    }
    std::printf("Station, %d tiles at once (%s): worst line loop ratio %.3f (target <= 1.02); "
                "%d loaded, %d failed\n",
                printers, qPrintable(QGuiApplication::platformName()), worst, board.counts().loaded,
                board.counts().failed);
    std::printf("Station window CPU over wall, %d printers: %.2f s CPU in %.2f s, %.2f%% of one "
                "core (target < 5%%)\n",
                printers, cpu, wall, 100.0 * cpu / wall);
    std::printf("Station window thread alone (tiles, progress, counts): %.2f s CPU, %.2f%% of one "
                "core\n",
                window, 100.0 * window / wall);
    return board.counts().loaded == printers ? 0 : 1;
}
