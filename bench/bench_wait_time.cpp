// CPU time over wall time of a 3 s Wait_Time on the real clock and event loop. The wait
// must block in the event dispatcher, not spin: target under 5% of one core.
#include "core/Pacer.h"
#include "platform/QtEventPump.h"
#include "platform/SteadyClock.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>

namespace {
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SteadyClock clock;
    QtEventPump pump;
    Pacer pacer(clock, pump);

    const double wall0 = clock.seconds();
    const double cpu0 = cpuSeconds();
    pacer.Wait_Time(3000);
    const double wall = clock.seconds() - wall0;
    const double cpu = cpuSeconds() - cpu0;
    const double percent = 100.0 * cpu / wall;
    std::printf("Wait_Time(3000): wall %.3f s, cpu %.4f s, %.2f%% of one core (target < 5%%) %s\n",
                wall, cpu, percent, percent < 5.0 ? "OK" : "MISSED");

    // The LAN link waits 10 ms after every line: what a short wait costs beyond its length.
    const int waits = 300;
    const double short0 = clock.seconds();
    for (int i = 0; i < waits; ++i)
        pacer.Wait_Time(10);
    const double overshootMs = ((clock.seconds() - short0) / waits - 0.010) * 1000.0;
    std::printf("Wait_Time(10) x %d: %.3f ms beyond 10 ms per wait\n", waits, overshootMs);
    return 0;
}
