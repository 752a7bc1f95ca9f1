// The faults the simulated printer shows on request, so every failure path of a load can be
// watched without a broken printer. The model honours the first four, the TCP face the rest.
#pragma once

#include <QtGlobal>

struct Misbehaviour {
    bool neverReady = false;        // DSR down, parallel status 58h, the faces read nothing
    qint64 busyAfterBytes = -1;     // >= 0: busy for good once this many bytes have arrived
    bool noReply = false;           // no reply byte, even where frames are to be answered
    int wrongReplyByte = -1;        // 0..255: answers a frame with this byte instead of 41h
    int dropAfterLines = -1;        // > 0: a TCP connection is dropped after this many lines
    bool refuseConnections = false; // the TCP port refuses every connection
    bool acceptNeverRead = false;   // TCP connections are accepted but never read
    qint64 readRate = -1;           // > 0: a TCP connection is read at this many bytes a second
    qint64 pauseAfterBytes = -1;    // >= 0: a TCP connection stops being read once, for
    int pauseMs = 0;                //   pauseMs, when this many bytes have been read (a flash
                                    //   erase)
};
