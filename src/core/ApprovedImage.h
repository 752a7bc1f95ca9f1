// The approved firmware image: a production job, or a script, names the image CRC-32 it insists
// on, and a file whose image is not that one is refused before anything is sent, with both
// values shown so a person can tell which file is which.
#pragma once

#include "core/FirmwareSnapshot.h"

#include <optional>

// Whether text is a CRC-32 as reports show it: 8 upper-case hex digits.
bool isCrc32Text(const QString& text);

// Why the firmware read at the start is not the approved image; none when it is.
std::optional<QString> approvedImageRefusal(const FirmwareSnapshot& firmware,
                                            const QString& approvedCrc32);
