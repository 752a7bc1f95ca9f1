#include "core/Pacer.h"

void Pacer::Wait_Time(int milliseconds) {
    const double deadline = clock_.seconds() + milliseconds / 1000.0;
    for (double now = clock_.seconds(); now < deadline; now = clock_.seconds())
        pump_.processFor(deadline - now);
}

bool Pacer::pollUntil(int limitMs, const std::function<bool()>& ready) {
    const double start = clock_.seconds();
    while (!ready()) {
        if (clock_.seconds() - start >= limitMs / 1000.0)
            return ready();
    }
    return true;
}
