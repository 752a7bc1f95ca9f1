/*
 * Compares a snapshot's image CRC-32 with the approved one as text and words the refusal.
 */
#include "core/ApprovedImage.h"

#include <QRegularExpression>

bool isCrc32Text(const QString& text) {
    static const QRegularExpression crc(QStringLiteral("^[0-9A-F]{8}$"));
    return crc.match(text).hasMatch();
}

std::optional<QString> approvedImageRefusal(const FirmwareSnapshot& firmware,
                                            const QString& approvedCrc32) {
    // Readability is judged first: an unread file keeps the default CRC of 0, which would match an
    // approved "00000000".
    const FirmwareCheckReport& check = firmware.check;
    if (!firmware.readable)
        return QStringLiteral("The firmware file %1 cannot be read (%2); nothing was sent.")
            .arg(check.path, check.problems.value(0).placed());
    // The comparison is exact, so lower-case digits never match.
    if (check.imageCrc32Text() == approvedCrc32)
        return std::nullopt;
    return QStringLiteral("The firmware file %1 is not the approved image: its image CRC-32 is "
                          "%2, the approved CRC-32 is %3. Nothing was sent.")
        .arg(check.path, check.imageCrc32Text(), approvedCrc32);
}
