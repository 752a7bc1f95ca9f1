/*
 * Finds no ports: each function ignores its arguments and returns an empty result.
 */
#include "cli/PortList.h"

QList<PortEntry> listPorts(const QString&, const QString&, const QString&) {
    return {};
}

QString portListText(const QList<PortEntry>&) {
    return {};
}

QJsonArray portListJson(const QList<PortEntry>&) {
    return {};
}
