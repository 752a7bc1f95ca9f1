/*
 * Decides whether a firmware snapshot may be loaded. vetFirmware asks in turn whether the file
 * opened, whether it passed its check and whether it was read; force waives only the second.
 */
#include "run/FirmwareVetting.h"

std::optional<FirmwareRefusal> vetFirmware(const FirmwareSnapshot& firmware, const QString& file,
                                           bool force) {
    const FirmwareCheckReport& check = firmware.check;
    // value(0) gives a default problem when the list is empty, where at(0) would assert.
    const QString unreadable = QStringLiteral("%1: %2").arg(file, check.problems.value(0).text);
    if (!check.opened)
        return FirmwareRefusal{unreadable, false};
    if (!check.sound() && !force)
        return FirmwareRefusal{
            QStringLiteral("%1 fails the check with %2 problem(s), the first: %3 (see "
                           "vantello-cli check; --force loads it anyway)")
                .arg(file, QString::number(check.problemCount()), check.problems.value(0).placed()),
            true};
    // Larger than any firmware file, it was not read: nothing to load, even by force.
    if (!firmware.readable)
        return FirmwareRefusal{unreadable, true};
    return std::nullopt;
}
