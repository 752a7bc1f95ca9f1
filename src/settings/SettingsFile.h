// The settings file "Vantello.ini": the interface settings and the career list between runs.
// 8-bit text (Latin-1; career paths in the file system's own encoding), CR LF line ends.
#pragma once

#include "core/RunState.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QIODevice;

// Where the settings file of a program folder is written: "Vantello.ini" in that folder, or in
// the user's configuration folder when the program is installed (its folder lies under
// /usr/, root included) or its folder cannot be written (its owner's write bit cleared), so
// that settings are never silently lost and an installed program never writes its own folder.
QString settingFilePath(const QString& appDir);

// Reads the settings file into the records; a missing or foreign file leaves them as they are.
// While the configuration folder holds no file yet, the one in the program folder is read.
void Read_Setting_File(Shared& shared);
void readSettingFileFrom(const QString& path, Shared& shared);
// Reads settings lines from an open device: the header line, then key lines.
void readSettingsRecord(QIODevice& in, Shared& shared);

// Writes the records to the settings file; a failure is not reported.
void Write_Setting_File(const Shared& shared);
// Replaces the file at `path` as a whole: the new contents go to a temporary file that is
// renamed over the old one, so an interrupted write leaves the old file untouched. A symbolic
// link stays a link and its target is replaced. The new file keeps the old one's mode (and,
// for root, its owner). A file whose owner's write bit is clear is left alone, also for root;
// so is one whose header is not a settings header until its bytes are kept in
// "Vantello.ini.bak" beside it (a backup already there is never overwritten). True when the
// file was replaced.
bool writeSettingFileTo(const QString& path, const Shared& shared, const QDateTime& now);
// The exact bytes of the settings file for the records, with `now` in the header line.
QByteArray settingFileBytes(const Shared& shared, const QDateTime& now);
