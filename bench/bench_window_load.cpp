// A whole START through the real main window, wired as the program wires it, over the LAN link
// to the printer simulator (a separate process on loopback), on the real clock and event loop:
// the figure the technician lives with. The program folder is a temporary one whose
// Vantello.ini selects the link and lists the firmware file; the file is picked from the File
// menu and START is pressed. Prints the line loop's time against its pacing floor (10 ms per
// line), the work done between the lines' 10 ms waits (the line loop's critical path, less
// noisy than the ratio on a busy machine) and the CPU time over the wall time of the run.
// Usage: bench_window_load [image-bytes]   (100000 gives 3,127 lines; run it on an X server,
// for example under xvfb-run, or with QT_QPA_PLATFORM=offscreen)
#include "core/LinkCore.h"
#include "platform/QtEventPump.h"
#include "platform/QtFileDialog.h"
#include "platform/QtPointerService.h"
#include "platform/SteadyClock.h"
#include "settings/SettingsFile.h"
#include "sim/SampleFirmware.h"
#include "ui/Main.h"
#include "ui/PrinterLinks.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct PrintedMessages : MessageService {
    MessageAnswer show(const QString& text, const QString& title, MessageIcon,
                       MessageButtons) override {
        std::fprintf(stderr, "message: %s (%s)\n", qPrintable(text), qPrintable(title));
        return MessageAnswer::Ok;
    }
};

// The program's window, noting when the loading display starts and when the load time is shown.
class TimedMain : public Main {
public:
    TimedMain(Shared& shared, LinkCore& link, MessageService& messages, PointerService& pointer,
              MainServices services, Clock& clock)
        : Main(shared, link, messages, pointer, std::move(services)), clock_(clock) {}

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

// The printer simulator on a free loopback port; 0 when it did not start.
int startSimulator(QProcess& sim) {
    sim.setProgram(QCoreApplication::applicationDirPath() + "/vantello-printer-sim");
    sim.setArguments({"--lan", "127.0.0.1:0"});
    sim.setReadChannel(QProcess::StandardError);
    sim.start();
    const QRegularExpression listening(R"(listening on 127\.0\.0\.1:(\d+))");
    QByteArray log;
    while (sim.waitForReadyRead(5000)) {
        log += sim.readAllStandardError();
        const auto m = listening.match(QString::fromLatin1(log));
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int imageBytes = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir programDir;
    QDir::setCurrent(programDir.path());
    const QString path = programDir.filePath("bench.hex");
    qsizetype fileBytes = 0, lines = 0;
    {
        const SampleFirmware sample = Make_Sample_Firmware(imageBytes);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(sample.text);
        fileBytes = sample.text.size();
        lines = sample.text.count("\r\n");
    }

    QProcess sim;
    const int port = startSimulator(sim);
    if (port == 0) {
        std::fprintf(stderr, "the printer simulator did not start\n");
        return 1;
    }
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
    LinkCore link(shared, pacer, messages);
    PrinterLinks links(link, messages);
    QtFileDialog fileDialog;
    TimedMain window(shared, link, messages, pointer, links.windowServices(fileDialog), clock);
    fileDialog.bindTo(&window);
    window.Start_Up(QString());
    window.show();
    while (!window.windowHandle()->isExposed())
        pump.processFor(0.01);
    pump.processFor(0.2);

    window.findChild<QAction*>("MnuFileCar0")->trigger();
    const double wall0 = clock.seconds();
    const double cpu0 = cpuSeconds();
    window.findChild<QPushButton*>("CmdStart")->click();
    const double wall = clock.seconds() - wall0;
    const double cpu = cpuSeconds() - cpu0;

    sim.terminate();
    sim.waitForFinished(10000);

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
