/*
 * Builds the links for a run and applies their line settings before handing out the selected
 * interface's transport.
 */
#include "cli/TargetPlatform.h"

Transport* LinkPlatform::wire(Shared& shared, Pacer& pacer, LinkCore& link,
                              MessageService& messages, SerialWrite serialWrite) {
    links_.emplace(shared, pacer, link, messages);
    links_->applyLineSettings();
    links_->setSerialWrite(serialWrite);
    return links_->transport(shared.Setting.Interface);
}
