/*
 * Builds the job that a run's printers share and answers questions about it. For a load,
 * makeLoadJob reads the file, vets it, then derives the block size and ledger entry from that same
 * snapshot. A refusal is stored in the job, not thrown, so a caller has to look at it before
 * running any printer.
 */
#include "run/LoadJob.h"

#include "core/ApprovedImage.h"
#include "settings/FirmwareSelection.h"

#include <QFileInfo>

std::optional<QString> forcedFault(const FirmwareCheckReport& check) {
    if (check.sound())
        return std::nullopt;
    return check.problems.value(0).placed();
}

QStringList LoadJob::targetNames() const {
    QStringList names;
    for (const LinkTarget& target : targets)
        names << target.name;
    return names;
}

std::optional<QString> LoadJob::fileCrc32() const {
    if (command != JobCommand::Load || !firmware.readable)
        return std::nullopt;
    return firmware.check.imageCrc32Text();
}

std::optional<QString> LoadJob::forced() const {
    if (command != JobCommand::Load || !firmware.readable || refusal)
        return std::nullopt;
    return forcedFault(firmware.check);
}

LoadJob makeLoadJob(const JobRequest& request) {
    LoadJob job;
    job.command = request.command;
    job.nvBitImage = request.nvBitImage;
    job.serialWrite = request.serialWrite;
    if (request.command != JobCommand::Load)
        return job;
    // The file is read once, here: the check, its CRC and every printer's load use these bytes.
    job.firmware = readFirmwareSnapshot(request.file);
    job.refusal = vetFirmware(job.firmware, request.file, request.force);
    // The first refusal stands, so the CRC is compared only once vetting has passed; a forced file
    // must match it too.
    if (!job.refusal && !request.approvedCrc32.isEmpty())
        if (const auto other = approvedImageRefusal(job.firmware, request.approvedCrc32))
            job.refusal = FirmwareRefusal{*other, true};
    job.blockSize = static_cast<int32_t>(blockSizeOf(job.firmware.bytes.size()));
    // forced() looks at the refusal, so this follows both checks: a refused file gets an empty
    // fault here.
    job.ledgerFirmware = {QFileInfo(request.file).fileName(), job.firmware.check.imageCrc32Text(),
                          job.forced().value_or(QString())};
    return job;
}
