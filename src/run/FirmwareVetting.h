// The firmware step that load and station share: the file is read once, and its check decides
// whether it may be loaded at all.
#pragma once

#include "core/FirmwareSnapshot.h"

#include <QString>

#include <optional>

// Why the snapshot of file may not be loaded, or nullopt. opened: false for a file that could
// not be opened at all; else the file was opened and fails the check (without force), or is
// too large to have been read.
struct FirmwareRefusal {
    QString message;
    bool opened = false;
};
std::optional<FirmwareRefusal> vetFirmware(const FirmwareSnapshot& firmware, const QString& file,
                                           bool force);
