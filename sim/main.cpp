// vantello-printer-sim: a simulated Orbeka printer on the LAN link (loopback only), on the
// parallel device file and on a serial line (a pseudo-terminal). It logs what happens as it
// happens and reports all it received when stopped.
#include "platform/StopSignals.h"
#include "sim/FifoFace.h"
#include "sim/PrinterModel.h"
#include "sim/PtyFace.h"
#include "sim/SampleFirmware.h"
#include "sim/SimOptions.h"
#include "sim/TcpFace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTextStream>

#include <csignal>

namespace {
// Results go to stdout, the running log and errors to stderr, so the report can be redirected
// without log lines in it.
QTextStream out(stdout);
QTextStream err(stderr);

// QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write leaves
// an earlier file at the path as it was. Comparing the count with the size catches a short write.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    err << "vantello-printer-sim: cannot write " << path << ": " << file.errorString() << Qt::endl;
    return false;
}

// The port is a parameter of its own because the requested one may be 0: the listening note passes
// the port really taken. IPv6 hosts get the brackets that parseLanAddress accepts.
QString hostText(const LanAddress& lan, quint16 port) {
    const QString host = lan.host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(lan.host.toString())
                             : lan.host.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

int writeSample(const SimOptions& options) {
    const SampleFirmware firmware = makeSampleFirmware(options.sampleSize);
    if (!writeFile(options.writeSample, firmware.text))
        return 1;
    // Address and CRC-32 are padded to six and eight hex digits, so an address of 0x8000 prints as
    // 008000.
    out << QStringLiteral("Wrote %1 (%2 bytes): image of %3 bytes at %4, CRC-32 %5\n")
               .arg(options.writeSample)
               .arg(firmware.text.size())
               .arg(firmware.image.size())
               .arg(QString::number(firmware.address, 16).rightJustified(6, '0').toUpper(),
                    QString::number(firmware.crc32, 16).rightJustified(8, '0').toUpper());
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vantello-printer-sim"));
    QString error;
    const std::optional<SimOptions> options = parseSimOptions(app.arguments(), &error);
    if (!options) {
        err << "vantello-printer-sim: " << error << "\n\n" << simUsage() << Qt::flush;
        // Status 2 marks a mistake on the command line; a file, port or device that cannot be had
        // gives 1.
        return 2;
    }
    if (options->help) {
        out << simUsage() << Qt::flush;
        return 0;
    }
    // Done before any face opens, so a sample can be written while another simulator holds the
    // port.
    if (!options->writeSample.isEmpty())
        return writeSample(*options);

    // The log callback keeps a reference to the clock, and the faces keep one to the model. Locals
    // are destroyed in reverse order, so this order of declarations keeps each alive for its
    // users, including a face that still logs from its destructor.
    QElapsedTimer clock;
    clock.start();
    PrinterModel model;
    // Must come before lan.start(), which reads refuseConnections to decide between listening and
    // only holding the port.
    model.setMisbehaviour(options->misbehaviour);
    model.setAnswerFrames(options->reply);
    model.setLog([&clock](const QString& event) {
        err << QStringLiteral("[%1] ").arg(clock.elapsed() / 1000.0, 8, 'f', 3) << event
            << Qt::endl;
    });

    // Caught before any face is announced, so a stop right after start-up still reports.
    StopSignals stop;
    // A stop only leaves the event loop; closing the faces and reporting happen after exec()
    // returns.
    QObject::connect(&stop, &StopSignals::stopRequested, &app, [&](int signalNumber) {
        model.note(signalNumber == SIGINT ? QStringLiteral("Stopped by SIGINT")
                                          : QStringLiteral("Stopped by SIGTERM"));
        app.quit();
    });

    TcpFace lan(model);
    if (!lan.start(options->lan.host, options->lan.port)) {
        err << "vantello-printer-sim: LAN " << hostText(options->lan, options->lan.port) << ": "
            << lan.errorString() << Qt::endl;
        return 1;
    }
    model.note(QStringLiteral("LAN: %1 %2")
                   .arg(options->misbehaviour.refuseConnections ? "refusing connections on"
                                                                : "listening on",
                        hostText(options->lan, lan.port())));
    FifoFace lpt(model);
    if (!options->lptFifo.isEmpty()) {
        if (!lpt.open(options->lptFifo)) {
            err << "vantello-printer-sim: parallel: " << lpt.errorString() << Qt::endl;
            return 1;
        }
        model.note(QStringLiteral("Parallel: reading %1").arg(options->lptFifo));
    }
    PtyFace serial(model);
    if (options->pty) {
        if (!serial.open()) {
            err << "vantello-printer-sim: serial: " << serial.errorString() << Qt::endl;
            return 1;
        }
        model.note(QStringLiteral("Serial: pseudo-terminal %1").arg(serial.slavePath()));
    }

    app.exec();

    // The faces close before the report is taken: lan.stop() ends an open connection and tells the
    // model that its stream is over.
    lan.stop();
    lpt.close();
    serial.close();
    const PrinterReport report = model.report();
    out << report.toText() << Qt::flush;
    // The text report is already out by now, so a JSON file that cannot be written costs only the
    // exit status.
    if (!options->jsonFile.isEmpty() &&
        !writeFile(options->jsonFile, QJsonDocument(report.toJson()).toJson()))
        return 1;
    return 0;
}
