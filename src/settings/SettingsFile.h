// The settings file "Vantello.ini": the interface settings and the career list between runs.
// 8-bit text (Latin-1; career paths in the file system's own encoding), CR LF line ends.
#pragma once

#include "core/RunState.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QIODevice;

// Where the settings file of a program folder lives: "Vantello.ini" in that folder, or in the
// user's configuration folder when the program folder cannot be written (installed under /usr),
// so that settings are never silently lost.
QString settingFilePath(const QString& appDir);

// Reads the settings file into the records; a missing or foreign file leaves them as they are.
void Read_Setting_File(Shared& shared);
void readSettingFileFrom(const QString& path, Shared& shared);
// Reads settings lines from an open device: the header line, then key lines.
void readSettingsRecord(QIODevice& in, Shared& shared);

// Writes the records to the settings file; a failure is not reported.
void Write_Setting_File(const Shared& shared);
// Replaces the file at `path` as a whole: the new contents go to a temporary file that is
// renamed over the old one, so an interrupted write leaves the old file untouched. True when
// the file was replaced.
bool writeSettingFileTo(const QString& path, const Shared& shared, const QDateTime& now);
// The exact bytes of the settings file for the records, with `now` in the header line.
QByteArray settingFileBytes(const Shared& shared, const QDateTime& now);
