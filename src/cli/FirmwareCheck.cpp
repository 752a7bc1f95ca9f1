/*
 * Puts the path it is asked about into a new report and returns that, without opening the file.
 */
#include "cli/FirmwareCheck.h"

QString FirmwareCheckReport::imageCrc32Text() const {
    return {};
}

QString FirmwareCheckReport::text() const {
    return {};
}

QJsonObject FirmwareCheckReport::json() const {
    return {};
}

FirmwareCheckReport checkFirmwareFile(const QString& path) {
    FirmwareCheckReport report;
    report.path = path;
    return report;
}
