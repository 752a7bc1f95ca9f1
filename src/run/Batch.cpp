#include "run/Batch.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

namespace {
constexpr int RedrawMs = 100;
} // namespace

Batch::Batch(BatchCommand command, QList<TargetJob> jobs, TargetPlatformFactory platforms,
             Console& console, const std::atomic<bool>& stop)
    : command_(std::move(command)), jobs_(std::move(jobs)), platforms_(std::move(platforms)),
      console_(console), stop_(stop) {}

QList<TargetResult> Batch::run() {
    // Each thread writes its own element; none of them reallocates.
    std::vector<TargetResult> results(jobs_.size());
    std::vector<std::unique_ptr<QThread>> threads;
    QEventLoop loop;
    qsizetype running = jobs_.size();
    for (int i = 0; i < jobs_.size(); ++i) {
        threads.emplace_back(QThread::create([this, i, &results] {
            const std::unique_ptr<TargetPlatform> platform = platforms_(i);
            results[i] =
                runTarget(command_, std::as_const(jobs_)[i], *platform, stop_, console_, i);
            console_.finish(i, results[i]);
        }));
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
    }

    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, [this] { console_.redraw(); });
    if (console_.terminal())
        redraw.start(RedrawMs);
    for (const auto& thread : threads)
        thread->start();
    if (running > 0)
        loop.exec();
    for (const auto& thread : threads)
        thread->wait();
    console_.redraw(TextKind::Kept);
    return QList<TargetResult>(results.begin(), results.end());
}
