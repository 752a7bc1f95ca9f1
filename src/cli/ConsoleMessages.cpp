/*
 * Keeps each message with its title and answers Ok at once.
 */
#include "cli/ConsoleMessages.h"

MessageAnswer ConsoleMessages::show(const QString& text, const QString& title, MessageIcon,
                                    MessageButtons) {
    shown_.append({text, title});
    return MessageAnswer::Ok;
}
