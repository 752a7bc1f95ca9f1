// The console loader's batch: the wall time of one `vantello-cli load` to four simulated LAN
// printers against the same load to one (each target on a thread of its own, so four should
// take hardly longer than one), the peak memory of the program during the batch of four, and a
// batch of four in which two printers misbehave (one stops reading, one drops the connection):
// the healthy two take no longer than a load alone. The simulated printers listen in this
// process; the program runs as it would on a bench.
#include "sim/PrinterModel.h"
#include "sim/SampleFirmware.h"
#include "sim/TcpFace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {
constexpr int Printers = 4;

struct BatchRun {
    double seconds = 0;        // wall time of the program
    QList<double> targetTimes; // each printer's own seconds, as its JSON line gives them
};

// Runs the program with the sample and the first `printers` simulated printers; it must end
// with exitCode.
BatchRun runBatch(const QString& file, const std::array<std::unique_ptr<TcpFace>, Printers>& faces,
                  int printers, int exitCode = 0) {
    QStringList arguments{"load", file, "--json"};
    for (int i = 0; i < printers; ++i)
        arguments << "--lan" << QString("127.0.0.1:%1").arg(faces[i]->port());
    QProcess cli;
    cli.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&cli, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    cli.start(QCoreApplication::applicationDirPath() + "/vantello-cli", arguments);
    loop.exec();
    BatchRun run{wall.nsecsElapsed() / 1e9, {}};
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != exitCode) {
        std::fprintf(stderr, "vantello-cli ended with %d\n", cli.exitCode());
        std::exit(1);
    }
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            run.targetTimes << QJsonDocument::fromJson(line).object()["seconds"].toDouble();
    return run;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath("bench.hex");
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(makeSampleFirmware(16384).text);
    }
    std::array<PrinterModel, Printers> models;
    std::array<std::unique_ptr<TcpFace>, Printers> faces;
    for (int i = 0; i < Printers; ++i) {
        faces[i] = std::make_unique<TcpFace>(models[i]);
        if (!faces[i]->start(QHostAddress::LocalHost, 0)) {
            std::fprintf(stderr, "a simulated printer did not start\n");
            return 1;
        }
    }

    const BatchRun single = runBatch(file, faces, 1);
    const double one = single.seconds;
    const double four = runBatch(file, faces, Printers).seconds;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage); // the larger batch's peak, in KiB
    const double ratio = four / one;
    std::printf("CLI batch of %d LAN printers against 1, same file: %.2f s / %.2f s = %.3f "
                "(target <= 1.10) %s\n",
                Printers, four, one, ratio, ratio <= 1.10 ? "OK" : "MISSED");
    std::printf(
        "Peak memory of vantello-cli loading %d printers: %ld KiB (target < 40960 KiB) %s\n",
        Printers, usage.ru_maxrss, usage.ru_maxrss < 40960 ? "OK" : "MISSED");

    Misbehaviour stopsReading;
    stopsReading.acceptNeverRead = true;
    Misbehaviour drops;
    drops.dropAfterLines = 100;
    models[2].setMisbehaviour(stopsReading);
    models[3].setMisbehaviour(drops);
    const BatchRun mixed = runBatch(file, faces, Printers, 1);
    const double healthy = qMax(mixed.targetTimes.value(0), mixed.targetTimes.value(1));
    const double mixedRatio = healthy / single.targetTimes.value(0);
    std::printf("CLI batch of %d LAN printers, 2 misbehaving: the healthy two %.2f s against "
                "%.2f s alone = %.3f (target <= 1.02) %s\n",
                Printers, healthy, single.targetTimes.value(0), mixedRatio,
                mixedRatio <= 1.02 ? "OK" : "MISSED");
    return 0;
}
