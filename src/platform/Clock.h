// Monotonic elapsed-time clock behind an interface, so timing rules can run on a fake clock.
// Readings never jump back (midnight, NTP): they only measure elapsed time.
#pragma once

class Clock {
public:
    virtual ~Clock() = default;
    // Elapsed seconds, with fraction, since an arbitrary fixed origin.
    virtual double seconds() = 0;
    // Blocks the calling thread for about the given seconds, processing nothing: the pause
    // between two readings of a device.
    virtual void sleep(double seconds) = 0;
};
