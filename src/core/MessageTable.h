// The system's messages, each with an id: the exact text, title, icon and buttons of every box
// the program shows. Code says which message by its id; only this table holds the texts, so a
// front end decides what a message means by its id, never by its words.
#pragma once

#include <QString>
#include <QStringList>

enum class MessageIcon { None, Information, Warning };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

enum class MessageId {
    PortOpenFailed,      // the link did not open; argument: the code, two hex digits
    DataOutputFailed,    // a command frame could not be sent
    NoResponse,          // no 41h reply on the serial line
    LoadingFailed,       // the firmware stage did not deliver every line
    SerialNoTooShort,    // the number to stamp has fewer than 7 characters
    LanPortError,        // the socket's error event; arguments: its number and description
    FileOpenFailed,      // the selected firmware file cannot be used
    LoadUnsoundFirmware, // START asks before loading a file that fails the check; argument:
                         // its first problem
};

struct Message {
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

// The message with its arguments put into its text.
Message messageOf(MessageId id, const QStringList& arguments = {});
