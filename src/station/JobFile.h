// The job file: a station's job as plain text that a person can read and correct, one
// "key = value" line per field after the line "vantello-station job 1". A file of another
// version, or with a key this version does not know, is refused and never rewritten.
#pragma once

#include "station/StationJob.h"

#include <QByteArray>

#include <optional>

// The file's text: the header line, then firmware, firmware-crc32, ledger, series and log (when
// set), locked, and one link line per link ("link = serial /dev/ttyUSB0 115200,N,8,1
// when-plugged"), each ending in LF.
QByteArray jobFileText(const StationJob& job);

struct JobRead {
    std::optional<StationJob> job;
    QString error; // why there is no job
};

// The job a job file's text holds. Blank lines and lines starting with '#' are passed over.
JobRead parseJobFile(const QByteArray& text);

// Reads the job file at path; its error names the file.
JobRead readJobFile(const QString& path);

// Saves the job at path in one step (the old file or the new one, never half of one). Refused,
// with nothing written, for a job with a problem or a value that cannot be written, and when
// the file there is not a job file this version reads. "" when saved, else why not.
QString writeJobFile(const QString& path, const StationJob& job);
