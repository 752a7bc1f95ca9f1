// One tile's run at the production desk: the firmware file read again and held to the job's
// approved image, the printer's device looked at, a number reserved from the job's ledger as the
// run starts, the one printer run through the run room, its outcome recorded in the ledger and
// its console JSON record appended to the job's log. Tiles started together each reserve their
// own number, so they get distinct, consecutive ones.
#pragma once

#include "run/LinkTargets.h"
#include "run/PlugPlatform.h"
#include "run/RunEvents.h"
#include "run/TargetPlatform.h"
#include "run/TargetResult.h"
#include "station/StationJob.h"

#include <atomic>

// What every tile's run takes from the station, for the station's whole life.
struct StationSetup {
    StationJob job;
    // The ledger as libpq or the file store is handed it: the job's, with the password that was
    // asked for added in memory only.
    QString ledger;
    TargetPlatformFactory platforms; // given the job's link number

    DeviceCheck checkDevice = deviceProblem;
    DeviceMap devices = DeviceMap::fromEnvironment();
    // What watches a "when plugged" link's printer coming and going.
    PlugPlatformFactory plugPlatforms = makeLinuxPlugPlatform;
};

// The run room's target for one of the job's links, or why the link cannot be used.
TargetPlan targetOfLink(const StationLink& link, const DeviceMap& devices);

// How a tile's run came out: the record the log gets, and what the ledger did.
struct TileVerdict {
    TargetResult result;
    // What the technician should know beside the verdict: the ledger's warnings, an outcome it
    // did not take, a record the log did not take, the run's warnings.
    QStringList notes;

    // The printer took the firmware and its number.
    bool ok() const { return result.outcome == TargetOutcome::Ok && result.serialNo.has_value(); }
};

// What the board counts since the station started.
struct StationCounts {
    int loaded = 0;  // printers loaded and stamped
    int failed = 0;  // runs that ended otherwise, refusals among them
    int numbers = 0; // numbers the ledger handed out

    void add(const TileVerdict& verdict);
};

// Runs the job's link number `link` (from 0) on the calling thread; events hear the printer's
// progress as target 0. `stop` ends the run early, as the console's stop does.
TileVerdict runTile(const StationSetup& setup, int link, RunEvents& events,
                    const std::atomic<bool>& stop);

// Appends the result's JSON line to the log file at path; "" when written, else why not.
QString appendToLog(const QString& path, const TargetResult& result);
