#include "core/VersionText.h"

QString Version_Text(int major, int minor) {
    return QStringLiteral("Version ") + QString::number(major, 16).toUpper() + QStringLiteral(".") +
           QString::number(minor + 100).right(2);
}
