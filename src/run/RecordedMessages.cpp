/*
 * Stores each message in call order and answers at once.
 */
#include "run/RecordedMessages.h"

MessageAnswer RecordedMessages::show(MessageId id, const QStringList& arguments) {
    shown_.append({id, messageOf(id, arguments).text});
    return MessageAnswer::Ok;
}
