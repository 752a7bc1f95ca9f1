// How fast the simulated printer takes a load of the largest firmware file the program
// accepts (about 1.29 MB of S-records), fed in 4 kB pieces as a link delivers it. The
// simulator must never be what slows an end-to-end load: target well over 10 MB/s.
#include "sim/PrinterModel.h"
#include "sim/SampleFirmware.h"

#include <QElapsedTimer>

#include <cstdio>

int main() {
    // 528,000 image bytes make a file of 1,287,056 bytes, just under the 1,289,099 limit.
    const SampleFirmware firmware = makeSampleFirmware(528000);
    const QByteArray enter = QByteArray("\x1b\x5a") + "CR" + BuildConfig::AccessString +
                             QByteArray("\x1b\x5a") + "LP" + BuildConfig::AccessString;
    PrinterModel model;
    QElapsedTimer timer;
    timer.start();
    model.feed(enter);
    const QByteArrayView text(firmware.text);
    for (qsizetype i = 0; i < text.size(); i += 4096)
        model.feed(text.sliced(i, qMin<qsizetype>(4096, text.size() - i)));
    const PrinterReport report = model.report();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double rate = text.size() / seconds / 1e6;
    const bool intact = report.imageCrc32() == firmware.crc32 && report.recordsRefused == 0;
    std::printf("PrinterModel: %lld bytes of S-records in %.3f s, %.1f MB/s, image %s (target > 10 "
                "MB/s) %s\n",
                static_cast<long long>(text.size()), seconds, rate, intact ? "intact" : "DAMAGED",
                rate > 10 && intact ? "OK" : "MISSED");
    return intact ? 0 : 1;
}
