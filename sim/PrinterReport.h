// What the simulated printer received and did: frames, records taken and refused, the flash
// image, the stamped serial number, the NV clears and their printouts; as text and as JSON.
#pragma once

#include "core/FlashImage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

struct RefusedRecord {
    int session = 0; // flash-loading session, counted from 1
    qint64 line = 0; // line within that session, counted from 1
    QString reason;
    QByteArray text;         // the line's beginning
    qint64 bytesNotKept = 0; // the rest of the line
};

struct Printout {
    QString command;         // the command whose confirmation this is: "DB" or "EU"
    QByteArray bytes;        // the first PrintoutKept bytes printed
    qint64 bytesNotKept = 0; // printed after those

    qint64 size() const { return bytes.size() + bytesNotKept; }
};

struct PrinterReport {
    qint64 bytesReceived = 0;
    QStringList frames;           // command letters of every frame taken, in order
    qint64 wrongAccessFrames = 0; // frames ignored for a wrong access string
    int flashEntries = 0;         // times CR then LP entered flash-loading mode
    qint64 recordsAccepted = 0;
    QMap<QString, qint64> recordsByType; // "S0" .. "S9"
    qint64 recordsRefused = 0;
    QList<RefusedRecord> refusals; // the first RefusalsKept of them
    QList<FlashSegment> image;
    QStringList serialNumbers; // every number stamped at 0FFFD0h, in order
    int nvBitImageClears = 0;
    int nvUserClears = 0;
    QList<Printout> printouts;
    qint64 strayBytes = 0;  // arrived outside flash mode and not as a printout
    QByteArray straySample; // the first StraySampleSize of them

    static constexpr int RefusalsKept = 100;
    static constexpr int StraySampleSize = 64;
    static constexpr int RefusedTextKept = 80;
    // A printout without end is kept only this far.
    static constexpr int PrintoutKept = 4096;

    qsizetype imageSize() const;
    uint32_t imageCrc32() const;
    // The last number stamped, or "".
    QString serialNumber() const;

    QString toText() const;
    QJsonObject toJson() const;
};

// What a receipt printer prints for these bytes: printable ASCII as it is, LF as a line break,
// the character-set and bit-image commands of the NV printouts (ESC % n, ESC t n, GS / m) as
// nothing, every other byte as <XX>.
QString printedText(QByteArrayView bytes);
