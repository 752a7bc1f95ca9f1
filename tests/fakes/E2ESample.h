// What the end-to-end tests load and what the printer then holds: the sample firmware, the
// sizes of a command frame and of the stamp image, and the check of a stamped load.
#pragma once

#include "sim/PrinterReport.h"
#include "sim/SampleFirmware.h"

#include <QTest>

inline const int FrameSize = 21;
inline const qint64 StampImageSize = 33 + 27 + 13; // three lines, each ended by LF

// The sample: S0, 512 S2 records of 32 bytes, S8; a file of 39,992 bytes.
inline const SampleFirmware& sample() {
    static const SampleFirmware firmware = makeSampleFirmware(16384);
    return firmware;
}

// The bytes of the sample's first lines, each with its LF.
inline qint64 sampleLinesSize(int lines) {
    qint64 size = 0;
    for (const QByteArray& line : sample().text.split('\n').first(lines))
        size += line.size() + 1;
    return size;
}

// After a load of the sample: one flash-mode entry and every record in, the image the source's.
// Callers check QTest::currentTestFailed() afterwards.
inline void verifyWholeLoad(const PrinterReport& report) {
    QCOMPARE(report.frames, (QStringList{"CR", "LP"}));
    QCOMPARE(report.recordsAccepted, 514);
    QCOMPARE(report.recordsRefused, 0);
    QCOMPARE(report.imageSize(), 16384);
    QCOMPARE(report.imageCrc32(), sample().crc32);
}

// After a load of the sample and a stamp of 03X0001: both flash-mode entries, the whole image
// unchanged and the number at 0FFFD0h. Callers check QTest::currentTestFailed() afterwards.
inline void verifyStampedLoad(const PrinterReport& report) {
    QCOMPARE(report.frames, (QStringList{"CR", "LP", "CR", "LP"}));
    QCOMPARE(report.serialNumbers, QStringList{"03X0001"});
    QCOMPARE(report.recordsRefused, 0);
    QCOMPARE(report.image.size(), 2);
    QCOMPARE(report.image[0].bytes, sample().image);
    QCOMPARE(report.image[1].address, uint64_t(0x0FFFD0));
}
