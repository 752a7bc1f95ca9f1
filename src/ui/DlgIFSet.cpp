/*
 * Builds the interface dialog at fixed pixel places, loads the settings record into its widgets
 * and writes it back on Change. The constructor creates the frames, then the buttons, and calls
 * fillFromSetting last, once the widgets it fills exist. Most lists store their position as the
 * record value, some with an offset, so the order of their entries is part of the mapping that
 * fillFromSetting and CmdSet_Click apply in opposite directions. The record is written only in
 * CmdSet_Click; Cancel and Esc end the dialog without touching it.
 */
#include "ui/DlgIFSet.h"

#include "core/Numbers.h"
#include "settings/InterfaceSummary.h"
#include "ui/WindowLook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Places are pixels at 96 dots per inch (left, top, width, height), inside the parent.
template <typename W> W* place(W* widget, const QString& name, int x, int y, int w, int h) {
    // Returning the widget in its own type lets a call create, name and place it in one
    // expression. The Qt parent given at construction owns it, so nothing here deletes widgets.
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

QComboBox* list(QWidget* parent, const QString& name, const QStringList& entries, int x, int y,
                int w, int h) {
    auto* box = place(new QComboBox(parent), name, x, y, w, h);
    box->addItems(entries);
    return box;
}

QLabel* caption(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                int h, Qt::Alignment align) {
    auto* label = place(new QLabel(text, parent), name, x, y, w, h);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

QLineEdit* textBox(QWidget* parent, const QString& name, const QString& text, int maxLength, int x,
                   int y, int w, int h) {
    auto* box = place(new QLineEdit(text, parent), name, x, y, w, h);
    box->setMaxLength(maxLength);
    return box;
}

} // namespace

DlgIFSet::DlgIFSet(InterfaceSetting& setting, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      setting_(setting) {
    setObjectName(QStringLiteral("DlgIFSet"));
    setWindowTitle(QStringLiteral("Interface Setting"));
    setFont(QFont(QStringLiteral("Times New Roman"), 9));
    // Only the 4-pixel borders are taken from the outer 625 x 240: the frames reach down to 225,
    // so the title bar goes on top of that height instead of coming out of it.
    setFixedSize(clientSize({625, 240}, {.border = 4}));

    optIFGroup_ = new QButtonGroup(this);
    const QString kinds[4] = {interfaceCaption(InterfaceSerial),
                              interfaceCaption(InterfaceParallel), interfaceCaption(InterfaceUsb),
                              interfaceCaption(InterfaceLan)};
    const QPoint optPlaces[4] = {{24, 16}, {184, 16}, {392, 16}, {392, 88}};
    for (int i = 0; i < 4; ++i) {
        OptIF_[i] = place(new QRadioButton(kinds[i], this), QStringLiteral("OptIF(%1)").arg(i),
                          optPlaces[i].x(), optPlaces[i].y(), 113, 15);
        // The id is the array index, and the checked id plus 1 is the Interface value: id 3, the
        // LAN button, is stored as 4.
        optIFGroup_->addButton(OptIF_[i], i);
    }
    // Disabling stops clicks but not setChecked: a record already on this interface still shows it
    // chosen, and Change keeps it unless another button is picked.
    OptIF_[2]->setEnabled(false); // the USB link is a placeholder and cannot be chosen

    auto* serial = place(new QGroupBox(kinds[0], this), "FraSerial", 16, 40, 145, 185);
    CboCOMPort_ =
        list(serial, "CboCOMPort", {" COM1:", " COM2:", " COM3:", " COM4:"}, 16, 24, 113, 23);
    CboCOMBaud_ = place(new QComboBox(serial), "CboCOMBaud", 16, 56, 113, 23);
    // The text is for display only; the baud code travels as item data, which fillFromSetting
    // searches and CmdSet_Click reads, so the order of this list carries no meaning.
    for (int16_t code : BaudCodes)
        CboCOMBaud_->addItem(baudRateCommaText(code).rightJustified(8) + QStringLiteral("bps"),
                             int(code));
    // The index is stored as COMParity itself (0 none, 1 odd, 2 even), so reordering these entries
    // would change the parity handed to the port.
    CboCOMParity_ = list(serial, "CboCOMParity", {"  None Parity", "  Odd Parity", "  Even Parity"},
                         16, 88, 113, 23);
    CboCOMBitLen_ =
        list(serial, "CboCOMBitLen", {"  7 bits length", "  8 bits length"}, 16, 120, 113, 23);
    ChkResponse_ = place(new QCheckBox(QStringLiteral("Response Check"), serial), "ChkResponse", 16,
                         152, 121, 17);

    auto* parallel = place(new QGroupBox(kinds[1], this), "FraParallel", 176, 40, 177, 81);
    QStringList lptEntries;
    // Entries run from port 1 without gaps, so index 0 is LPT1 and LPTPort is the index plus 1.
    for (uint8_t port = 1; port <= 3; ++port)
        lptEntries << QStringLiteral(" LPT%1:  (%2h)")
                          .arg(port)
                          .arg(QString::number(lptBase(port), 16).toUpper());
    CboLPTPort_ = list(parallel, "CboLPTPort", lptEntries, 16, 24, 145, 23);
    ChkVirtualLPT_ = place(new QCheckBox(QStringLiteral("Virtual Port"), parallel), "ChkVirtualLPT",
                           40, 56, 121, 17);

    // Qt on Linux names a list by its current entry and ignores a name set on it; a screen
    // reader reads the description, so that says what the list chooses.
    CboCOMPort_->setAccessibleDescription(QStringLiteral("Serial port"));
    CboCOMBaud_->setAccessibleDescription(QStringLiteral("Baud rate"));
    CboCOMParity_->setAccessibleDescription(QStringLiteral("Parity"));
    CboCOMBitLen_->setAccessibleDescription(QStringLiteral("Bit length"));
    CboLPTPort_->setAccessibleDescription(QStringLiteral("Parallel port"));

    ChkCRSet_ =
        place(new QCheckBox(QStringLiteral("Add CR Code"), this), "ChkCRSet", 216, 128, 129, 15);

    auto* lan = place(new QGroupBox(kinds[3], this), "FraLAN", 384, 112, 225, 113);
    QLabel* portCaption =
        caption(lan, "LblDummy(0)", QStringLiteral("Send Port"), 16, 24, 65, 17, Qt::AlignRight);
    TxtLANPort_ = textBox(lan, "TxtLANPort", QStringLiteral("9100"), 4, 88, 16, 33, 22);
    portCaption->setBuddy(TxtLANPort_);
    QLabel* ipCaption =
        caption(lan, "LblDummy(2)", QStringLiteral("Printer IP"), 16, 56, 65, 17, Qt::AlignRight);
    const int octetLefts[4] = {40, 88, 136, 184};
    const char* ordinals[4] = {"first", "second", "third", "fourth"};
    for (int i = 0; i < 4; ++i) {
        // The 192 here, like the 9100 above, is only a starting text that fillFromSetting replaces
        // before the constructor ends.
        TxtLANPrnIP_[i] = textBox(lan, QStringLiteral("TxtLANPrnIP(%1)").arg(i),
                                  QStringLiteral("192"), 3, octetLefts[i], 80, 33, 22);
        // The caption names the address; each box says which part of it it holds.
        TxtLANPrnIP_[i]->setAccessibleName(ipCaption->text() + QStringLiteral(", ") +
                                           QLatin1String(ordinals[i]) + QStringLiteral(" octet"));
    }
    ipCaption->setBuddy(TxtLANPrnIP_[0]);
    for (int i = 0; i < 3; ++i) {
        // Each dot fills the gap between two octet boxes: the first box spans 40 to 73 and the
        // second starts at 88, so the first dot's label runs from 72 to 89.
        QLabel* dot = caption(lan, QStringLiteral("LblDummy(%1)").arg(i + 3), QStringLiteral("."),
                              72 + 48 * i, 80, 17, 17, Qt::AlignHCenter);
        QFont big = dot->font();
        big.setPointSizeF(14.25);
        dot->setFont(big);
    }

    // Built after the LAN frame, so that Tab runs through the frames before the buttons.
    auto* cancel =
        place(new QPushButton(QStringLiteral("Cancel"), this), "CmdCancel", 184, 168, 73, 33);
    auto* change =
        place(new QPushButton(QStringLiteral("Change"), this), "CmdSet", 280, 168, 73, 33);
    change->setDefault(true); // Enter; Esc rejects the dialog like Cancel
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(change, &QPushButton::clicked, this, &DlgIFSet::CmdSet_Click);

    fillFromSetting();
}

// Reverses the conversions of CmdSet_Click: COMPort 2 selects index 1, COMBitLen 8 selects index
// 1. An Interface with no button, such as 0, leaves all four unchecked.
void DlgIFSet::fillFromSetting() {
    const InterfaceSetting& s = setting_;
    // The dialog opens on the chosen interface, so Space there changes nothing.
    if (QAbstractButton* chosen = optIFGroup_->button(s.Interface - 1)) {
        chosen->setChecked(true);
        chosen->setFocus();
    }
    CboLPTPort_->setCurrentIndex(s.LPTPort - 1);
    CboCOMPort_->setCurrentIndex(s.COMPort - 1);
    CboCOMParity_->setCurrentIndex(s.COMParity);
    // The search goes by the stored code, not the text; a code missing from BaudCodes gives -1,
    // which leaves the list without a current entry.
    CboCOMBaud_->setCurrentIndex(CboCOMBaud_->findData(int(s.COMBaud)));
    CboCOMBitLen_->setCurrentIndex(s.COMBitLen - 7);
    ChkResponse_->setChecked(isSet(s.COMResponse));
    ChkCRSet_->setChecked(isSet(s.CRCode));
    TxtLANPort_->setText(QString::number(s.LANSendPort));
    for (int i = 0; i < 4; ++i)
        TxtLANPrnIP_[i]->setText(QString::number(s.LANPrnIP[i]));
    ChkVirtualLPT_->setChecked(isSet(s.VirtualLPT));
}

// Fills in the whole record before accept() closes the dialog, so whoever acts on the accepted
// result finds every field already updated.
void DlgIFSet::CmdSet_Click() {
    InterfaceSetting& s = setting_;
    s.Interface = uint8_t(optIFGroup_->checkedId() + 1);
    s.COMPort = uint8_t(CboCOMPort_->currentIndex() + 1);
    s.LPTPort = uint8_t(CboLPTPort_->currentIndex() + 1);
    s.COMParity = uint8_t(CboCOMParity_->currentIndex());
    s.COMBitLen = uint8_t(CboCOMBitLen_->currentIndex() + 7);
    s.COMBaud = int16_t(CboCOMBaud_->currentData().toInt());
    s.COMResponse = ChkResponse_->isChecked() ? FlagSet : FlagClear;
    s.CRCode = ChkCRSet_->isChecked() ? FlagSet : FlagClear;

    // Unreadable text reads as 0; out-of-range numbers fall back without notice.
    const double port = numericValue(TxtLANPort_->text());
    // The range is tested before rounding, and halves go to the even neighbour: 80.5 is stored as
    // 80. Text that reads as 0 is within range, so it stores 0 and not 9100.
    s.LANSendPort = (port < 0 || port > 9999) ? 9100 : int16_t(roundHalfEven(port));
    for (int i = 0; i < 4; ++i) {
        const double octet = numericValue(TxtLANPrnIP_[i]->text());
        // Each octet is judged on its own: 300 becomes 192 while the other three keep what was
        // typed.
        s.LANPrnIP[i] = (octet < 0 || octet > 255) ? 192 : int16_t(roundHalfEven(octet));
    }
    s.VirtualLPT = ChkVirtualLPT_->isChecked() ? FlagSet : FlagClear;
    accept();
}
