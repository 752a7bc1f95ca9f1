#include "cli/TargetPlatform.h"

Transport* LinkPlatform::wire(LinkCore& link, MessageService& messages) {
    links_.emplace(link, messages);
    links_->applyLineSettings();
    return links_->transport(link.shared().Setting.Interface);
}
