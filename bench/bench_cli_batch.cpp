// The console loader's batch: the wall time of one `vantello-cli load` to four simulated LAN
// printers against the same load to one (each target on a thread of its own, so four should
// take hardly longer than one), and the peak memory of the program during the batch of four.
// The simulated printers listen in this process; the program runs as it would on a bench.
#include "sim/PrinterModel.h"
#include "sim/SampleFirmware.h"
#include "sim/TcpFace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {
constexpr int Printers = 4;

// Runs the program with the sample and the first `printers` simulated printers; its wall time.
double runBatch(const QString& file, const std::array<std::unique_ptr<TcpFace>, Printers>& faces,
                int printers) {
    QStringList arguments{"load", file};
    for (int i = 0; i < printers; ++i)
        arguments << "--lan" << QString("127.0.0.1:%1").arg(faces[i]->port());
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&cli, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    cli.start(QCoreApplication::applicationDirPath() + "/vantello-cli", arguments);
    loop.exec();
    const double seconds = wall.nsecsElapsed() / 1e9;
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        std::fprintf(stderr, "vantello-cli ended with %d\n", cli.exitCode());
        std::exit(1);
    }
    return seconds;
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

    const double one = runBatch(file, faces, 1);
    const double four = runBatch(file, faces, Printers);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage); // the larger batch's peak, in KiB
    const double ratio = four / one;
    std::printf("CLI batch of %d LAN printers against 1, same file: %.2f s / %.2f s = %.3f "
                "(target <= 1.10) %s\n",
                Printers, four, one, ratio, ratio <= 1.10 ? "OK" : "MISSED");
    std::printf(
        "Peak memory of vantello-cli loading %d printers: %ld KiB (target < 40960 KiB) %s\n",
        Printers, usage.ru_maxrss, usage.ru_maxrss < 40960 ? "OK" : "MISSED");
    return 0;
}
