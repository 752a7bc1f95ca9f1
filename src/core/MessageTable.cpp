/*
 * Builds the complete box for a message id: the switch picks text, title, icon and buttons, then
 * the arguments replace the placeholders in the text alone. The caller must pass as many arguments
 * as the text has placeholders, since their number, not the id, decides how they are filled in.
 */
#include "core/MessageTable.h"

Message messageOf(MessageId id, const QStringList& arguments) {
    // Entries that name no buttons keep the default single Ok; only FileOpenFailed and
    // LoadUnsoundFirmware ask for a choice.
    Message m;
    switch (id) {
    case MessageId::PortOpenFailed:
        m = {QStringLiteral("Failed the port open or communication.  Code=%1"),
             QStringLiteral("Communication ERROR!!"), MessageIcon::Warning};
        break;
    case MessageId::DataOutputFailed:
        m = {QStringLiteral("Failed the data output."), QStringLiteral("Communication Error!!"),
             MessageIcon::Warning};
        break;
    case MessageId::NoResponse:
        m = {QStringLiteral("There is no response from printer."),
             QStringLiteral("Communication ERROR!!"), MessageIcon::Warning};
        break;
    case MessageId::LoadingFailed:
        m = {QStringLiteral("Failed the firmware loading."), QStringLiteral("Loading ERROR!!"),
             MessageIcon::Warning};
        break;
    case MessageId::SerialNoTooShort:
        m = {QStringLiteral("Serial number Error!! (6 columns or less)"),
             QStringLiteral("S/No. ERROR!!"), MessageIcon::Information};
        break;
    case MessageId::LanPortError:
        // Takes two arguments: "5" and "Refused" give Number=5 with Refused on the next line.
        m = {QStringLiteral("LAN Port ERROR!!  Number=%1\r\n%2"), QStringLiteral("LAN Port Error!"),
             MessageIcon::None};
        break;
    case MessageId::FileOpenFailed:
        m = {QStringLiteral("Cannot open the selected file."), QStringLiteral("Open ERROR!!"),
             MessageIcon::Warning, MessageButtons::OkCancel};
        break;
    case MessageId::LoadUnsoundFirmware:
        m = {QStringLiteral("The firmware file fails the check: %1\n\nLoad it anyway?"),
             QStringLiteral("Firmware Check"), MessageIcon::Warning, MessageButtons::YesNo};
        break;
    }
    // One pass over the text, so an argument's own "%1" stays as it is.
    if (arguments.size() == 1)
        m.text = m.text.arg(arguments[0]);
    else if (arguments.size() == 2)
        m.text = m.text.arg(arguments[0], arguments[1]);
    // With an empty list the text is returned untouched, so a placeholder would be shown
    // literally.
    return m;
}
