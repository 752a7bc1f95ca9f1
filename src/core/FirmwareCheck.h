// Pre-flight check of a firmware file: reads its bytes line by line as a load does and
// validates every S-record, so a file the printer would not take is found before a byte is
// sent. The window asks before it loads a file that fails; the console loader refuses it.
// Oddities that leave every record and the image whole (blank lines or a Ctrl-Z after the
// terminator, a byte-order mark before the header record) are warnings: reported, not asked.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

// The size range of a firmware file, both included: the window's file selection refuses any
// other size, and the check counts it as a problem.
inline constexpr qint64 FirmwareMinBytes = 39000;
inline constexpr qint64 FirmwareMaxBytes = 1289099;

bool firmwareSizeAccepted(qint64 length);

struct FirmwareProblem {
    qint64 line = 0; // counted from 1; 0 for a problem of the whole file
    QString text;

    // "line 12: " and the text, or the text alone for the whole file.
    QString placed() const;
};

// Addresses first to last, both included, held by contiguous data records.
struct AddressRange {
    uint64_t first = 0;
    uint64_t last = 0;
};

struct FirmwareCheckReport {
    QString path;
    bool opened = false; // a regular file that could be read: the fields below describe it
    qint64 fileSize = 0;
    bool sizeAccepted = false; // 39,000 to 1,289,099 bytes, the range the window accepts
    QString lineEnds;          // "CR LF", "LF", "CR", "mixed" or "none"
    qint64 lines = 0;
    QList<FirmwareProblem> problems; // the first ProblemsKept: the whole file's, then by line
    qint64 problemsNotKept = 0;
    QList<FirmwareProblem> warnings; // the first ProblemsKept, by line; they leave it sound
    qint64 warningsNotKept = 0;
    QMap<QString, qint64> recordsByType; // "S0" .. "S9", well-formed records only
    QList<AddressRange> ranges;          // of the image, in address order
    qint64 imageSize = 0;
    uint32_t imageCrc32 = 0;

    static constexpr int ProblemsKept = 20;

    qint64 problemCount() const { return problems.size() + problemsNotKept; }
    // No problem at all (warnings aside); a size outside the window's range is a problem too.
    bool sound() const { return problemCount() == 0; }
    QString imageCrc32Text() const; // 8 upper-case hex digits, as the simulator reports it
    QString text() const;           // the human report, lines ending in '\n'
    QJsonObject json() const;
};

// A problem of the whole file: it is missing, not a regular file, cannot be read.
void addFileProblem(FirmwareCheckReport& report, const QString& text);
// The file's size: the report describes an opened file from here on.
void checkFirmwareSize(FirmwareCheckReport& report, qint64 size);
// The line ends, records, image and CRC-32 of the file's bytes.
void checkFirmwareBytes(FirmwareCheckReport& report, const QByteArray& bytes);
