// One job for a run of several printers: what they are sent (the firmware read once and vetted,
// its check, the block size; or an NV clear), how the ledger records the firmware, and the
// targets. Built in one place for load, stamp, clear-nv and the station, so each printer of a
// run, and each run of a station, gets the one snapshot that was checked.
#pragma once

#include "core/FirmwareSnapshot.h"
#include "production/LedgerStore.h"
#include "run/FirmwareVetting.h"
#include "run/LinkTargets.h"
#include "transports/SerialTransport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What every target of a job runs.
enum class JobCommand { Load, Stamp, ClearNv };

// What a front end asks a job to do.
struct JobRequest {
    JobCommand command = JobCommand::Load;
    QString file;            // load: the firmware file
    bool force = false;      // load: a file that fails the check is loaded all the same
    bool nvBitImage = false; // clear-nv: the bit image; otherwise the user area
    SerialWrite serialWrite = SerialWrite::Auto;
    QString approvedCrc32; // load: the image CRC-32 the file must have (8 hex digits), or ""
};

struct LoadJob {
    JobCommand command = JobCommand::Load;
    FirmwareSnapshot firmware; // load: the file as read and checked at the start
    int32_t blockSize = 0;     // load: the progress block of the file's length
    bool nvBitImage = false;
    SerialWrite serialWrite = SerialWrite::Auto;
    LedgerFirmware ledgerFirmware; // load: the firmware as the ledger records it
    QList<LinkTarget> targets;
    // Why the firmware may not be loaded; the job runs no printer then.
    std::optional<FirmwareRefusal> refusal;

    QStringList targetNames() const;
    // The firmware image's CRC-32, for a load of a file that was read.
    std::optional<QString> fileCrc32() const;
    // The first fault of a file that fails the check and is loaded all the same.
    std::optional<QString> forced() const;
};

// The job of the request, without its targets: the firmware of a load read and vetted, once,
// and refused when it is not the approved image.
LoadJob makeLoadJob(const JobRequest& request);

// The first fault of a firmware file that is loaded although it fails the check (--force), or
// nullopt for a sound file.
std::optional<QString> forcedFault(const FirmwareCheckReport& check);
