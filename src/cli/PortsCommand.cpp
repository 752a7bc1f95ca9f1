/*
 * Takes the port list once and writes it either as one line of compact JSON or as text, then
 * flushes and reports success.
 */
#include "cli/PortsCommand.h"

#include "cli/PortListText.h"
#include "run/TargetResult.h"

#include <QJsonDocument>

int runPortsCommand(const CliRequest& request, CliEnvironment& env, const std::atomic<bool>&) {
    const QList<PortEntry> ports = listPorts(env.devices);
    if (request.json)
        env.out << QJsonDocument(portListJson(ports)).toJson(QJsonDocument::Compact) << '\n';
    else
        env.out << portListText(ports);
    env.out.flush();
    return ExitOk;
}
