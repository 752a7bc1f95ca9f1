/*
 * Sends first, then reads ErrFlag, so a failed payload adds no bytes.
 */
#include "cli/CountingTransport.h"

#include "core/HexPayload.h"

void CountingTransport::transmit(const QString& payload) {
    inner_.transmit(payload);
    if (!isSet(shared_.State.ErrFlag))
        bytes_ += decodePairs(payload).size();
}
