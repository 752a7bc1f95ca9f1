#include "cli/TargetPlatform.h"

Transport* LinkPlatform::wire(Shared& shared, Pacer& pacer, LinkCore& link,
                              MessageService& messages) {
    links_.emplace(shared, pacer, link, messages);
    links_->applyLineSettings();
    return links_->transport(shared.Setting.Interface);
}
