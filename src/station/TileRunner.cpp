/*
 * Runs a tile's load on a worker thread and turns its progress or last verdict into the words the
 * window shows. A start by hand and a start from the plug watch both end in begin, whose worker
 * calls runTile with this object as the listener; the thread's finished signal then leads to
 * finish, which publishes the verdict. A set thread_ marks a run under way, while progress_ and
 * warnings_ are shared with the run's threads and touched only under progressLock_.
 */
#include "station/TileRunner.h"

#include <QMutexLocker>

namespace {
QString linkWord(StationLinkKind kind) {
    switch (kind) {
    case StationLinkKind::Lan:
        return QStringLiteral("LAN");
    case StationLinkKind::Serial:
        return QStringLiteral("Serial");
    case StationLinkKind::Lpt:
        return QStringLiteral("LPT");
    case StationLinkKind::Parport:
        return QStringLiteral("Parallel port");
    case StationLinkKind::Usb:
        return QStringLiteral("USB");
    }
    return {};
}
} // namespace

TileView tileView(const std::optional<PrinterProgress>& running,
                  const std::optional<TileVerdict>& last, double seconds) {
    TileView view;
    view.seconds = seconds;
    if (running) {
        view.percent = running->percent;
        if (!running->stage) {
            view.state = QStringLiteral("Waiting for the printer");
        } else if (*running->stage == LoadStage::SerialNo) {
            // The load before the stamp is whole.
            view.percent = 100;
            view.state = QStringLiteral("Stamping");
        } else {
            view.state = QStringLiteral("Loading %1%").arg(running->percent);
        }
        return view;
    }
    if (!last) {
        view.state = QStringLiteral("Connect a printer");
        return view;
    }
    view.notes = last->notes.join(u'\n');
    view.ok = last->ok();
    if (view.ok) {
        view.percent = 100;
        view.verdict = QStringLiteral("O K");
        // ok() requires a serial number, so there is one to read here.
        view.detail = *last->result.serialNo;
    } else {
        view.verdict = QStringLiteral("FAILED");
        view.detail = last->result.message;
    }
    view.state = view.verdict + u' ' + view.detail;
    return view;
}

QString tileName(int link, const StationLink& stationLink) {
    // Link 0 is shown as "Printer 1". The word and the device go in through one arg call, so a
    // "%3" inside a device name is not taken for a placeholder.
    return QStringLiteral("Printer %1: %2 %3")
        .arg(link + 1)
        .arg(linkWord(stationLink.kind), stationLink.device);
}

TileRunner::TileRunner(const StationSetup& setup, int link, const std::atomic<bool>& stop,
                       QObject* parent)
    : QObject(parent), setup_(setup), link_(link), stop_(stop) {
    if (this->link().whenPlugged)
        watchForPrinter();
}

// Each early return leaves plugged_ null and the reason in plugProblem_, the pair view() reads.
void TileRunner::watchForPrinter() {
    const TargetPlan plan = targetOfLink(link(), setup_.devices);
    if (!plan.error.isEmpty()) {
        plugProblem_ = plan.error;
        return;
    }
    const LinkTarget& target = plan.targets.first();
    plugProblem_ = PluggedStart::unsupported(target);
    if (!plugProblem_.isEmpty())
        return;
    plugPlatform_ = setup_.plugPlatforms(target);
    // The platform is a member declared before plugged_, so the watch built on its ports is
    // destroyed first. The callback goes to begin, not startRun, so the watch's own starts are not
    // reported as made by hand.
    plugged_ = std::make_unique<PluggedStart>(target, plugPlatform_->ports(), [this] { begin(); });
    if (!plugged_->start()) {
        plugProblem_ = plugged_->errorString();
        plugged_.reset();
    }
}

// The worker uses this object, so it must end first. The stop flag is not set here: unless its
// owner sets it, this waits for the whole load.
TileRunner::~TileRunner() {
    if (thread_)
        thread_->wait();
}

QString TileRunner::name() const {
    return tileName(link_, link());
}

bool TileRunner::startRun() {
    if (thread_)
        return false;
    if (plugged_)
        plugged_->startedByHand();
    return begin();
}

bool TileRunner::begin() {
    if (thread_)
        return false;
    {
        const QMutexLocker lock(&progressLock_);
        progress_ = {};
        warnings_.clear();
    }
    clock_.start();
    thread_.reset(QThread::create([this] { ending_ = runTile(setup_, link_, *this, stop_); }));
    // Connected before the start so that a very short run is not missed. The signal comes from the
    // worker and is queued, so finish needs the runner's thread to have an event loop.
    connect(thread_.get(), &QThread::finished, this, &TileRunner::finish);
    thread_->start();
    emit started();
    return true;
}

void TileRunner::finish() {
    // The signal is sent just before the thread ends, and a QThread must not be destroyed while
    // running. After the wait, ending_ can be read without a lock.
    thread_->wait();
    thread_.reset();
    seconds_ = clock_.elapsed() / 1000.0;
    last_ = ending_;
    {
        const QMutexLocker lock(&progressLock_);
        last_->notes << warnings_;
    }
    // thread_ is already clear, so begin would accept a new start from here on.
    if (plugged_)
        plugged_->runEnded();
    emit ended(*last_);
}

TileView TileRunner::view() const {
    TileView view;
    if (!thread_) {
        view = tileView(std::nullopt, last_, seconds_);
    } else {
        const QMutexLocker lock(&progressLock_);
        view = tileView(progress_, std::nullopt, clock_.elapsed() / 1000.0);
    }
    if (link().whenPlugged)
        view.plug = plugged_ ? plugged_->stateText()
                             : QStringLiteral("cannot watch for the printer: ") + plugProblem_;
    return view;
}

void TileRunner::warning(const QString& text) {
    const QMutexLocker lock(&progressLock_);
    warnings_ << text;
}

// Called from the run's threads, so it only stores the value; the window picks it up at its next
// view().
void TileRunner::progressed(int, const PrinterProgress& progress) {
    const QMutexLocker lock(&progressLock_);
    progress_ = progress;
}
