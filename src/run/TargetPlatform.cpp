/*
 * Builds a target's printer links in place, destroying those of an earlier call, then configures
 * them.
 */
#include "run/TargetPlatform.h"

void LinkPlatform::wire(Shared& shared, Pacer& pacer, LinkCore& link, MessageService& messages,
                        const DeviceMap& devices, SerialWrite serialWrite) {
    links_.emplace(shared, pacer, link, messages, devices, UsbLink::Printer);
    links_->applyLineSettings();
    links_->setSerialWrite(serialWrite);
}
