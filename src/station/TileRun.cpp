/*
 * Takes one printer through a production run, from reading the firmware file again to appending
 * the log line. runTile builds a load job with a single target, then either refuses it or hands it
 * to runNumberedTile, which runs the batch inside runNumbered so that the printer's outcome goes
 * back to the ledger that gave the number. Refusals and finished runs alike become a TileVerdict,
 * and the log is written after that, so refused runs leave a record too.
 */
#include "station/TileRun.h"

#include "production/NumberedRun.h"
#include "production/OpenLedger.h"
#include "run/Batch.h"
#include "settings/InterfaceSummary.h"

#include <QFile>
#include <QJsonDocument>

namespace {
LinkKind linkKindOf(StationLinkKind kind) {
    switch (kind) {
    case StationLinkKind::Lan:
        return LinkKind::Lan;
    case StationLinkKind::Serial:
        return LinkKind::Serial;
    case StationLinkKind::Lpt:
        return LinkKind::Lpt;
    case StationLinkKind::Parport:
        return LinkKind::Parport;
    case StationLinkKind::Usb:
        return LinkKind::Usb;
    }
    return LinkKind::None;
}

// A verdict for a run that ended before anything was sent.
TileVerdict refused(const LinkTarget& target, const LoadJob& job, TargetOutcome outcome,
                    const QString& message) {
    TileVerdict verdict;
    verdict.result.target = target.name;
    verdict.result.outcome = outcome;
    verdict.result.message = message;
    verdict.result.fileCrc32 = job.fileCrc32();
    return verdict;
}

TileVerdict runNumberedTile(const StationSetup& setup, int link, const LoadJob& job,
                            RunEvents& events, const std::atomic<bool>& stop) {
    // The ledger is opened for this run alone and released on return; the stop flag goes along
    // with it.
    const std::unique_ptr<LedgerStore> ledger =
        openLedger(setup.ledger, setup.job.series, LedgerWait{&stop, nullptr});
    TileVerdict verdict;
    QStringList warnings;
    const NumberedRunOutcome outcome = runNumbered(
        *ledger, job.targetNames(), job.ledgerFirmware,
        {[&](const QString& warning) { warnings << warning; },
         [&](const QStringList& numbers) {
             // The batch holds one target, so the index it passes is ignored: the run of link 2
             // asks for target 0 and must get platforms(2).
             const auto platform = [&setup, link](int) { return setup.platforms(link); };
             verdict.result = Batch(job, platform, events, stop).run(numbers).first();
             return numberOutcomes({verdict.result});
         }});
    // This replaces the whole verdict, notes included, which is why the warnings are copied into
    // it only at the end.
    if (outcome.refused)
        verdict = refused(job.targets.first(), job, refusalOutcome(*outcome.refused),
                          outcome.refused->message);
    // The printer's result stands when the ledger did not take the outcome; only a note tells of
    // it.
    if (outcome.unrecorded)
        warnings << outcome.unrecorded->message;
    verdict.notes = warnings;
    return verdict;
}
} // namespace

TargetPlan targetOfLink(const StationLink& link, const DeviceMap& devices) {
    LinkRequest request;
    request.linkKind = linkKindOf(link.kind);
    request.links = {link.device};
    if (link.kind == StationLinkKind::Serial) {
        // The job's check has made sure of the form "115200,N,8,1".
        const QStringList line = link.lineSettings.split(u',');
        request.baudCode = baudCodeOf(line.value(0));
        // The parity code is the letter's place in this string, so the order matters: N gives 0, O
        // gives 1, E gives 2.
        request.parity = static_cast<uint8_t>(QStringLiteral("NOE").indexOf(line.value(1)));
        request.dataBits = static_cast<uint8_t>(line.value(2).toUInt());
    }
    return planLinks(request, {}, devices);
}

TileVerdict runTile(const StationSetup& setup, int link, RunEvents& events,
                    const std::atomic<bool>& stop) {
    // The file is read again at every start: a file changed since the job was made is refused.
    JobRequest request;
    request.file = setup.job.firmware;
    request.approvedCrc32 = setup.job.firmwareCrc32;
    LoadJob job = makeLoadJob(request);
    const TargetPlan plan = targetOfLink(setup.job.links.value(link), setup.devices);
    // A failed plan may hold no target; value(0) then gives a default one, where first() would
    // need an entry.
    LinkTarget target = plan.targets.value(0);
    if (target.name.isEmpty())
        target.name = linkKindName(setup.job.links.value(link).kind) + u':' +
                      setup.job.links.value(link).device;
    job.targets = {target};

    TileVerdict verdict;
    // The first check that fails decides the verdict. The ledger is opened in the last branch
    // alone.
    if (!plan.error.isEmpty())
        verdict = refused(target, job, TargetOutcome::Refused, plan.error);
    else if (job.refusal)
        verdict = refused(target, job, TargetOutcome::BadFile, job.refusal->message);
    // A printer not plugged in spends no number.
    else if (const QString problem = setup.checkDevice(target); !problem.isEmpty())
        verdict = refused(target, job, TargetOutcome::OpenFailed,
                          QStringLiteral("%1: %2").arg(shownName(target.name), problem));
    else
        verdict = runNumberedTile(setup, link, job, events, stop);
    // A failed append adds a note and leaves the result as it is, so a loaded printer still counts
    // as loaded.
    if (!setup.job.log.isEmpty())
        if (const QString problem = appendToLog(setup.job.log, verdict.result); !problem.isEmpty())
            verdict.notes << problem;
    return verdict;
}

QString appendToLog(const QString& path, const TargetResult& result) {
    QFile log(path);
    // One write of one line to a file opened for appending: tiles ending together never
    // interleave their records.
    const QByteArray line = QJsonDocument(result.toJson()).toJson(QJsonDocument::Compact) + '\n';
    // QFile buffers writes, so a full disk may show only at the flush; a short write counts as a
    // failure too.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(line) != line.size() ||
        !log.flush())
        return QStringLiteral("The record was not appended to %1: %2").arg(path, log.errorString());
    return {};
}

// A run that was given a number and then failed raises both failed and numbers, so numbers can
// exceed loaded.
void StationCounts::add(const TileVerdict& verdict) {
    ++(verdict.ok() ? loaded : failed);
    if (!verdict.result.numberGiven.isEmpty())
        ++numbers;
}
