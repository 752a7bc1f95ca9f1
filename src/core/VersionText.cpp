/*
 * Joins a hex major and a two-digit minor: 5, 105, "05".
 */
#include "core/VersionText.h"

QString versionText(int major, int minor) {
    return QStringLiteral("Version ") + QString::number(major, 16).toUpper() + QStringLiteral(".") +
           QString::number(minor + 100).right(2);
}
