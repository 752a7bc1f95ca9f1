// A whole START through the real main window, wired as the program wires it, over the LAN link
// to the printer simulator (a separate process on loopback), on the real clock and event loop:
// the figure the technician lives with. The program folder is a temporary one whose
// Vantello.ini selects the link and lists the firmware file; the file is picked from the File
// menu and START is pressed. Prints the line loop's time against its pacing floor (10 ms per
// line), the work done between the lines' 10 ms waits (the line loop's critical path, less
// noisy than the ratio on a busy machine) and the CPU time over the wall time of the run.
// Usage: bench_window_load [image-bytes]   (100000 gives 3,127 lines; run it on an X server,
// for example under xvfb-run, or with QT_QPA_PLATFORM=offscreen)
#include "LanLoadBench.h"
#include "core/LinkCore.h"
#include "platform/QtEventPump.h"
#include "platform/SteadyClock.h"
#include "settings/SettingsFile.h"
#include "transports/PrinterLinks.h"
#include "ui/Main.h"
#include "ui/QtPointerService.h"
#include "widgets/QtFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>

namespace {
// The program's window, noting when the loading display starts and when the load time is shown.
class TimedMain : public Main {
public:
    TimedMain(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages,
              PointerService& pointer, MainServices services, Clock& clock)
        : Main(shared, pacer, link, messages, pointer, std::move(services)), clock_(clock) {}

    void setProgressCaption(const QString& text) override {
        if (text == QStringLiteral("0%")) {
            displayShown = clock_.seconds();
            displayShownCpu = cpuSeconds();
        }
        Main::setProgressCaption(text);
    }
    void setLoadTimeCaption(const QString& text) override {
        if (!text.isEmpty()) {
            loopEnd = clock_.seconds();
            loopEndCpu = cpuSeconds();
            loadTime = text;
        }
        Main::setLoadTimeCaption(text);
    }

    double displayShown = 0, loopEnd = 0;
    double displayShownCpu = 0, loopEndCpu = 0;
    QString loadTime;

private:
    Clock& clock_;
};

// The program's event pump, timing what happens between the end of one line's 10 ms wait and
// the start of the next: reading, sending and the event passes outside the waits.
class LinePacePump : public QtEventPump {
public:
    explicit LinePacePump(Clock& clock) : clock_(clock) {}

    void processFor(double seconds) override {
        const double start = clock_.seconds();
        // A line's wait begins with the whole 10 ms still ahead; its last millisecond is a
        // second, shorter pass.
        if (seconds > 0.005 && seconds <= 0.010) {
            if (waitEnd_ > 0) {
                between_ += start - waitEnd_;
                ++gaps_;
            }
            inLineWait_ = true;
        } else if (seconds > 0.010) {
            inLineWait_ = false;
            waitEnd_ = 0;
        }
        QtEventPump::processFor(seconds);
        if (inLineWait_)
            waitEnd_ = clock_.seconds();
    }

    double meanBetweenWaits() const { return gaps_ ? between_ / gaps_ : 0; }

private:
    Clock& clock_;
    bool inLineWait_ = false;
    double waitEnd_ = 0, between_ = 0;
    long gaps_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int imageBytes = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir programDir;
    QDir::setCurrent(programDir.path());
    const QString path = programDir.filePath("bench.hex");
    const SampleFile file = writeSampleFile(path, imageBytes);
    const qsizetype fileBytes = file.bytes, lines = file.lines;

    QProcess sim;
    const int port = startSimulator(sim);
    if (port == 0)
        return 1;
    {
        Shared settings;
        Init_Setting(settings);
        settings.Setting.Interface = InterfaceLan;
        settings.Setting.LANPrnIP = {127, 0, 0, 1};
        settings.Setting.LANSendPort = static_cast<int16_t>(port);
        settings.State.CareerFile[0] = path;
        settings.State.CareerCount = 1;
        Write_Setting_File(settings);
    }

    SteadyClock clock;
    LinePacePump pump(clock);
    Pacer pacer(clock, pump);
    Shared shared;
    PrintedMessages messages;
    QtPointerService pointer;
    LinkCore link(shared, messages);
    PrinterLinks links(shared, pacer, link, messages, DeviceMap::fromEnvironment());
    QtFileDialog fileDialog;
    TimedMain window(shared, pacer, link, messages, pointer, windowServices(links, fileDialog),
                     clock);
    fileDialog.bindTo(&window);
    window.startUp(QString());
    window.show();
    while (!window.windowHandle()->isExposed())
        pump.processFor(0.01);
    pump.processFor(0.2);

    window.findChild<QAction*>("MnuFileCar0")->trigger();
    const RunTimes run =
        timeStart(clock, sim, [&] { window.findChild<QPushButton*>("CmdStart")->click(); });
    const double wall = run.wall, cpu = run.cpu;

    const double loop = window.loopEnd - window.displayShown - 2.0;
    const double floor = lines * 0.010;
    std::printf("Window LAN line loop (%s), %lld bytes, %lld lines: %.2f s against a floor of "
                "%.2f s, ratio %.3f (target <= 1.02); caption \"%s\"\n",
                qPrintable(QGuiApplication::platformName()), static_cast<long long>(fileBytes),
                static_cast<long long>(lines), loop, floor, loop / floor,
                qPrintable(window.loadTime));
    std::printf("Window line loop, work between the 10 ms waits: %.0f us per line\n",
                1e6 * pump.meanBetweenWaits());
    std::printf("Window START CPU over wall, %lld bytes: %.2f s CPU in %.2f s, %.2f%% of one core "
                "(target <= 5%%); the line loop's CPU per line %.0f us\n",
                static_cast<long long>(fileBytes), cpu, wall, 100.0 * cpu / wall,
                1e6 * (window.loopEndCpu - window.displayShownCpu) / static_cast<double>(lines));
    return window.loadTime.isEmpty() ? 1 : 0;
}
