// The link contract: what each transport (serial, parallel, USB, LAN) supplies to the link
// core. Steps never raise to the caller's caller and never show messages: they report
// failure through ErrFlag (and, while opening, ErrCode). A platform fault inside an open step
// may be thrown as LinkFault; the link core turns it into a failed open.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

struct LinkFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Opens the link; sets ErrFlag and ErrCode on failure, leaves ErrFlag clear on success.
    virtual void openStep() = 0;
    // Closes the link; harmless when it is not open.
    virtual void closeStep() = 0;
    // Sets ErrFlag when the printer is not ready.
    virtual void readinessTest() = 0;
    // Sends one payload's bytes; sets ErrFlag when it cannot.
    virtual void transmit(const QByteArray& bytes) = 0;
    // Waits until the printer has taken every byte transmitted; sets ErrFlag when it stops
    // taking them. A link whose transmitter hands over each byte before it returns has nothing
    // to wait for, and says so.
    virtual void drainStep() = 0;
    // Called on every transport after a failed open, whatever the interface: the parallel
    // device file is closed here.
    virtual void afterFailedOpen() = 0;
    // The printer link the open step would open with the records as they are: its device path
    // or "HOST:PORT", which the link lock goes by; "" for a link that needs no lock.
    virtual QString linkName() const = 0;
    // Bytes the printer has taken since the last open: acknowledged by the printer on the LAN,
    // drained from the port on the serial and parallel links. Never bytes merely queued.
    virtual qint64 confirmedBytes() = 0;
    // The printer's own account of why the last open or readiness test found it not ready, in
    // words ("paper out"); "" for a link that cannot tell.
    virtual QString printerState() const = 0;
};

// The serial link's receive side, used by the load sequence's reply check.
class ReplyOperations {
public:
    virtual ~ReplyOperations() = default;
    virtual int countWaiting() = 0;
    virtual QByteArray readWaiting() = 0;
    virtual void discardWaiting() = 0;
};
