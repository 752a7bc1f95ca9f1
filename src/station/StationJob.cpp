/*
 * Holds the rules a station job has to meet and approves a firmware file for one. jobProblem goes
 * through the fields and then the links, and returns the first problem as a sentence, or "" when
 * there is none. Job files being read or saved and jobs from the command line all pass through it,
 * so a stricter rule here also makes existing job files unreadable.
 */
#include "station/StationJob.h"

#include "core/ApprovedImage.h"
#include "core/FirmwareSnapshot.h"
#include "production/PgLedger.h"
#include "settings/InterfaceSummary.h"

#include <QRegularExpression>
#include <QSet>

#include <libpq-fe.h>

namespace {
// Why a database ledger's URI cannot go into a job: libpq cannot read it, or it carries a
// password, which a job file would keep in plain text for anyone who can read the file.
QString ledgerUriProblem(const QString& ledger) {
    // A ledger kept in a file has no connection string to check.
    if (!isDatabaseLedger(ledger))
        return {};
    char* error = nullptr;
    // Only parses the string and opens no connection. On failure it returns null and may set
    // error, which libpq allocates and PQfreemem must release; a null error means that memory ran
    // out.
    PQconninfoOption* options =
        PQconninfoParse(libpqConnectionString(ledger).toUtf8().constData(), &error);
    if (!options) {
        // libpq's message may quote the string, password and all.
        const QString why = error ? scrubbed(QString::fromUtf8(error).trimmed(), ledger)
                                  : QStringLiteral("out of memory");
        PQfreemem(error);
        return QStringLiteral("The ledger URI %1 cannot be read: %2").arg(maskedUri(ledger), why);
    }
    PQconninfoFree(options);
    if (connectionSecrets(ledger).isEmpty())
        return {};
    return QStringLiteral("The ledger URI %1 carries a password, and a job file never keeps one: "
                          "remove it from the URI. The station asks for it when the server "
                          "wants one, or libpq reads it from ~/.pgpass or PGPASSWORD.")
        .arg(maskedUri(ledger));
}

// "115200,N,8,1": a rate of the baud table, parity N, O or E, 7 or 8 data bits, 1 stop bit.
bool lineSettingsAccepted(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    // The count is tested first because the indexes after it need four parts. Empty parts are kept
    // by split, so "115200,N,8,1," has five and is refused.
    return parts.size() == 4 && baudCodeOf(parts[0]) &&
           QStringList{"N", "O", "E"}.contains(parts[1]) &&
           QStringList{"7", "8"}.contains(parts[2]) && parts[3] == QLatin1String("1");
}

QString linkProblem(const StationLink& link) {
    const QString name = linkKindName(link.kind);
    if (link.device.isEmpty())
        return QStringLiteral("A %1 link names no device.").arg(name);
    // In a job file whitespace separates the words of a link, so "/dev/my port" would read back as
    // the device "/dev/my" and a stray word.
    if (link.device.contains(QRegularExpression(QStringLiteral("\\s"))))
        return QStringLiteral("The %1 link \"%2\" has a space in its device.")
            .arg(name, link.device);
    const bool serial = link.kind == StationLinkKind::Serial;
    // Empty settings are refused as well, so a serial link has to state its line in full.
    if (serial && !lineSettingsAccepted(link.lineSettings))
        return QStringLiteral("The serial link %1 has line settings \"%2\"; they are written as "
                              "115200,N,8,1: a baud rate, parity N, O or E, 7 or 8 data bits, "
                              "1 stop bit.")
            .arg(link.device, link.lineSettings);
    if (!serial && !link.lineSettings.isEmpty())
        return QStringLiteral("The %1 link %2 has no serial line to set.").arg(name, link.device);
    if (link.whenPlugged && !serial && link.kind != StationLinkKind::Usb)
        return QStringLiteral("The %1 link %2 cannot start when plugged in: only USB and serial "
                              "printers can.")
            .arg(name, link.device);
    return {};
}
} // namespace

// These words are part of the job file format: linkText writes them and parseLink looks for them.
// Changing one makes existing files with that kind of link unreadable.
QString linkKindName(StationLinkKind kind) {
    switch (kind) {
    case StationLinkKind::Lan:
        return QStringLiteral("lan");
    case StationLinkKind::Serial:
        return QStringLiteral("serial");
    case StationLinkKind::Lpt:
        return QStringLiteral("lpt");
    case StationLinkKind::Parport:
        return QStringLiteral("parport");
    case StationLinkKind::Usb:
        return QStringLiteral("usb");
    }
    return {};
}

QString jobProblem(const StationJob& job) {
    if (job.firmware.isEmpty())
        return QStringLiteral("The job names no firmware file.");
    // An empty CRC fails here too, so a job cannot go without an approved image.
    if (!isCrc32Text(job.firmwareCrc32))
        return QStringLiteral("The approved CRC-32 \"%1\" is not 8 upper-case hex digits.")
            .arg(job.firmwareCrc32);
    if (job.ledger.isEmpty())
        return QStringLiteral("The job names no ledger.");
    if (const QString problem = ledgerUriProblem(job.ledger); !problem.isEmpty())
        return problem;
    QSet<QString> seen;
    for (const StationLink& link : job.links) {
        if (const QString problem = linkProblem(link); !problem.isEmpty())
            return problem;
        // A link is known by kind and device only. The same serial port listed with two different
        // baud rates is therefore a duplicate.
        const QString name = linkKindName(link.kind) + QLatin1Char(' ') + link.device;
        if (seen.contains(name))
            return QStringLiteral("The link %1 is given twice.").arg(name);
        seen.insert(name);
    }
    return {};
}

ApprovedFirmware approveFirmware(const QString& path) {
    const FirmwareSnapshot firmware = readFirmwareSnapshot(path);
    const FirmwareCheckReport& check = firmware.check;
    // Only the first problem of the check is reported, with the path in front. The CRC-32 handed
    // back is that of the image the check read, in the text form a job keeps.
    if (!firmware.readable || !check.sound())
        return {{},
                QStringLiteral("%1 cannot be the approved firmware: %2")
                    .arg(path, check.problems.value(0).placed())};
    return {check.imageCrc32Text(), {}};
}
