// The firmware file as it stood at START: read once and whole, then checked. The check, the
// image CRC and the load all use these bytes, so a file touched, rewritten, cut short or
// removed after START changes nothing the printer gets.
#pragma once

#include "core/FirmwareCheck.h"

#include <QByteArray>
#include <QString>

struct FirmwareSnapshot {
    bool readable = false; // a regular file of at most FirmwareMaxBytes, read whole
    QByteArray bytes;
    FirmwareCheckReport check; // of these bytes; says why when the file could not be read
};

// Reads the file at path. Its size is looked at first: a larger file is not read at all.
FirmwareSnapshot readFirmwareSnapshot(const QString& path);
