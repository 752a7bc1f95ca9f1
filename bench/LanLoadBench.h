// What the LAN load benchmarks share: the sample firmware file, the printer simulator as a
// separate process on a free loopback port, messages printed instead of shown, and the wall
// and CPU time of a run.
#pragma once

#include "core/MessageService.h"
#include "platform/Clock.h"
#include "sim/SampleFirmware.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <ctime>
#include <functional>

inline double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct PrintedMessages : MessageService {
    MessageAnswer show(MessageId id, const QStringList& arguments) override {
        const Message m = messageOf(id, arguments);
        std::fprintf(stderr, "message: %s (%s)\n", qPrintable(m.text), qPrintable(m.title));
        return MessageAnswer::Ok;
    }
};

struct SampleFile {
    qsizetype bytes = 0;
    qsizetype lines = 0;
};

// Writes the sample firmware of imageBytes to path; the sample itself is gone on return.
inline SampleFile writeSampleFile(const QString& path, int imageBytes) {
    const SampleFirmware sample = makeSampleFirmware(imageBytes);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(sample.text);
    return {sample.text.size(), sample.text.count("\r\n")};
}

// Starts the printer simulator beside the benchmark on a free loopback port and returns the
// port, or 0 when it did not start.
inline int startSimulator(QProcess& sim) {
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
    std::fprintf(stderr, "the printer simulator did not start\n");
    return 0;
}

struct RunTimes {
    double wall = 0;
    double cpu = 0;
};

// Wall and CPU seconds of run, which presses START; the simulator is stopped afterwards.
inline RunTimes timeStart(Clock& clock, QProcess& sim, const std::function<void()>& run) {
    const double wall0 = clock.seconds();
    const double cpu0 = cpuSeconds();
    run();
    const RunTimes times{clock.seconds() - wall0, cpuSeconds() - cpu0};
    sim.terminate();
    sim.waitForFinished(10000);
    return times;
}
