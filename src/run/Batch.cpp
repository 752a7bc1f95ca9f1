/*
 * Runs one job on its targets in parallel and returns the results once the last thread has ended.
 * run builds every thread before it starts any, and keeps the caller's event loop turning until
 * they finish.
 */
#include "run/Batch.h"

#include "run/TargetRun.h"

#include <QEventLoop>
#include <QThread>

#include <memory>
#include <utility>
#include <vector>

Batch::Batch(const LoadJob& job, TargetPlatformFactory platforms, RunEvents& events,
             const std::atomic<bool>& stop)
    : job_(job), platforms_(std::move(platforms)), events_(events), stop_(stop) {}

QList<TargetResult> Batch::run(const QStringList& serialNos) {
    // Each thread writes its own element; none of them reallocates.
    std::vector<TargetResult> results(job_.targets.size());
    std::vector<std::unique_ptr<QThread>> threads;
    QEventLoop loop;
    qsizetype running = job_.targets.size();
    for (int i = 0; i < job_.targets.size(); ++i) {
        threads.emplace_back(QThread::create([this, i, &results, &serialNos] {
            const std::unique_ptr<TargetPlatform> platform = platforms_(i);
            results[i] = runTarget(job_, i, serialNos.value(i), *platform, stop_, events_);
            events_.printerEnded(i, results[i]);
        }));
        // With loop as context the slot runs in the calling thread, so running needs no lock, and
        // a thread that ends before exec is still counted.
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
    }

    events_.runStarted();
    for (const auto& thread : threads)
        thread->start();
    if (running > 0)
        loop.exec();
    // finished is emitted shortly before the thread has really ended, and destroying a running
    // QThread is fatal.
    for (const auto& thread : threads)
        thread->wait();
    events_.runEnded();
    return QList<TargetResult>(results.begin(), results.end());
}
