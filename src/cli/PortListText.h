// The console's port list: the ports of this machine as text for a person and as JSON.
#pragma once

#include "platform/PortList.h"

#include <QJsonArray>
#include <QString>

QString portListText(const QList<PortEntry>& ports);
QJsonArray portListJson(const QList<PortEntry>& ports);
