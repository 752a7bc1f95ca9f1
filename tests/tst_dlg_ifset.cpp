// The "Interface Setting" dialog on the offscreen platform: its controls, entries and places,
// opening from InterfaceSetting, Change storing every control, and Cancel, Esc and the close box
// storing nothing.
#include "BuildConfig.h"
#include "ui/DlgIFSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// The settings come from the program's own initialisation, so the expected values below follow its
// defaults. Each call returns a separate copy, which a test may change freely.
InterfaceSetting defaults() {
    Shared shared;
    Init_Setting(shared);
    return shared.Setting;
}

// Searches the whole tree under the dialog, so controls inside the frames are found too. Both the
// object name and the type must match: a check box asked for as a QComboBox counts as missing.
template <typename W> W* control(DlgIFSet& dlg, const QString& name) {
    W* w = dlg.findChild<W*>(name);
    // qFatal ends the test program, so callers can use the pointer without checking it for null.
    if (!w)
        qFatal("no control %s", qPrintable(name));
    return w;
}

QComboBox* list(DlgIFSet& dlg, const QString& name) {
    return control<QComboBox>(dlg, name);
}
QCheckBox* check(DlgIFSet& dlg, const QString& name) {
    return control<QCheckBox>(dlg, name);
}
QLineEdit* box(DlgIFSet& dlg, const QString& name) {
    return control<QLineEdit>(dlg, name);
}
// The index is the interface: 0 serial, 1 parallel, 2 USB, 3 LAN.
QRadioButton* option(DlgIFSet& dlg, int i) {
    return control<QRadioButton>(dlg, QString("OptIF(%1)").arg(i));
}

// Replaces a text box's text by typing, as the user would.
void type(QLineEdit* edit, const QString& text) {
    // Without the selection, Delete would remove at most one character and the new text would be
    // added to the old. With an empty text no key follows, and the box stays empty.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Changes every control away from the defaults, with LAN chosen.
void editEverything(DlgIFSet& dlg) {
    // The serial and parallel controls are edited although LAN is chosen, so that a test can tell
    // whether Change stores the groups of interfaces not in use as well.
    QTest::mouseClick(option(dlg, 3), Qt::LeftButton);
    // Each index differs from the one the defaults select: 2 is COM3:, 3 is 14,400bps, 1 is odd
    // parity and 0 is 7 bits.
    list(dlg, "CboCOMPort")->setCurrentIndex(2);
    list(dlg, "CboCOMBaud")->setCurrentIndex(3);
    list(dlg, "CboCOMParity")->setCurrentIndex(1);
    list(dlg, "CboCOMBitLen")->setCurrentIndex(0);
    list(dlg, "CboLPTPort")->setCurrentIndex(1);
    check(dlg, "ChkResponse")->setChecked(true);
    check(dlg, "ChkVirtualLPT")->setChecked(true);
    check(dlg, "ChkCRSet")->setChecked(false);
    type(box(dlg, "TxtLANPort"), "80");
    const char* octets[4] = {"10", "0", "0", "5"};
    for (int i = 0; i < 4; ++i)
        type(box(dlg, QString("TxtLANPrnIP(%1)").arg(i)), octets[i]);
}

} // namespace

// Each test gives a dialog its own InterfaceSetting by reference, works the controls by object
// name, and then looks at that same setting. The dialog may write to it only on Change, so a copy
// taken beforehand is enough to prove that nothing was stored.
class TestDlgIFSet : public QObject {
    Q_OBJECT
private slots:
    // Places are relative to the parent, so a control in a frame counts from the frame's corner.
    // For combo boxes and text boxes the text column is empty and is not compared.
    void places_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::newRow("OptIF(0)") << "OptIF(0)"
                                  << "DlgIFSet" << QRect(24, 16, 113, 15) << "Serial I/F";
        QTest::newRow("FraSerial") << "FraSerial"
                                   << "DlgIFSet" << QRect(16, 40, 145, 185) << "Serial I/F";
        QTest::newRow("CboCOMPort") << "CboCOMPort"
                                    << "FraSerial" << QRect(16, 24, 113, 23) << "";
        QTest::newRow("CboCOMBaud") << "CboCOMBaud"
                                    << "FraSerial" << QRect(16, 56, 113, 23) << "";
        QTest::newRow("CboCOMParity") << "CboCOMParity"
                                      << "FraSerial" << QRect(16, 88, 113, 23) << "";
        QTest::newRow("CboCOMBitLen") << "CboCOMBitLen"
                                      << "FraSerial" << QRect(16, 120, 113, 23) << "";
        QTest::newRow("ChkResponse") << "ChkResponse"
                                     << "FraSerial" << QRect(16, 152, 121, 17) << "Response Check";
        QTest::newRow("OptIF(1)") << "OptIF(1)"
                                  << "DlgIFSet" << QRect(184, 16, 113, 15) << "Parallel I/F";
        QTest::newRow("FraParallel") << "FraParallel"
                                     << "DlgIFSet" << QRect(176, 40, 177, 81) << "Parallel I/F";
        QTest::newRow("CboLPTPort") << "CboLPTPort"
                                    << "FraParallel" << QRect(16, 24, 145, 23) << "";
        QTest::newRow("ChkVirtualLPT") << "ChkVirtualLPT"
                                       << "FraParallel" << QRect(40, 56, 121, 17) << "Virtual Port";
        QTest::newRow("ChkCRSet") << "ChkCRSet"
                                  << "DlgIFSet" << QRect(216, 128, 129, 15) << "Add CR Code";
        QTest::newRow("CmdCancel") << "CmdCancel"
                                   << "DlgIFSet" << QRect(184, 168, 73, 33) << "Cancel";
        QTest::newRow("CmdSet") << "CmdSet"
                                << "DlgIFSet" << QRect(280, 168, 73, 33) << "Change";
        QTest::newRow("OptIF(2)") << "OptIF(2)"
                                  << "DlgIFSet" << QRect(392, 16, 113, 15) << "USB I/F";
        QTest::newRow("OptIF(3)") << "OptIF(3)"
                                  << "DlgIFSet" << QRect(392, 88, 113, 15) << "LAN I/F";
        QTest::newRow("FraLAN") << "FraLAN"
                                << "DlgIFSet" << QRect(384, 112, 225, 113) << "LAN I/F";
        QTest::newRow("LblDummy(0)") << "LblDummy(0)"
                                     << "FraLAN" << QRect(16, 24, 65, 17) << "Send Port";
        QTest::newRow("TxtLANPort") << "TxtLANPort"
                                    << "FraLAN" << QRect(88, 16, 33, 22) << "";
        QTest::newRow("LblDummy(2)") << "LblDummy(2)"
                                     << "FraLAN" << QRect(16, 56, 65, 17) << "Printer IP";
        // The boxes are 48 pixels apart and 33 wide, which leaves 15 pixels between them for the
        // dots.
        const int lefts[4] = {40, 88, 136, 184};
        for (int i = 0; i < 4; ++i)
            QTest::addRow("TxtLANPrnIP(%d)", i) << QString("TxtLANPrnIP(%1)").arg(i) << "FraLAN"
                                                << QRect(lefts[i], 80, 33, 22) << "";
        // The dots are labels 3 to 5. The first starts at 72, about where the first box ends (40 +
        // 33 = 73), and the others follow at 120 and 168.
        for (int i = 0; i < 3; ++i)
            QTest::addRow("LblDummy(%d)", i + 3) << QString("LblDummy(%1)").arg(i + 3) << "FraLAN"
                                                 << QRect(72 + 48 * i, 80, 17, 17) << ".";
    }
    void places() {
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        InterfaceSetting s = defaults();
        DlgIFSet dlg(s);
        QCOMPARE(dlg.windowTitle(), QString("Interface Setting"));
        // Asking for a plain QWidget lets one test serve every kind of control; the casts below
        // then choose how its text is read.
        QWidget* w = control<QWidget>(dlg, name);
        // Two frames can hold controls at the same coordinates, so the place alone would not show
        // that a control sits in the wrong one.
        QCOMPARE(w->parentWidget()->objectName(), parentName);
        QCOMPARE(w->geometry(), place);
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            QCOMPARE(button->text(), text);
        else if (auto* frame = qobject_cast<QGroupBox*>(w))
            QCOMPARE(frame->title(), text);
        else if (auto* label = qobject_cast<QLabel*>(w))
            QCOMPARE(label->text(), text);
    }

    // The leading spaces belong to the entries and are compared too. The order matters as much as
    // the text, because other tests choose entries by index.
    void entries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("CboCOMPort")
            << "CboCOMPort" << QStringList{" COM1:", " COM2:", " COM3:", " COM4:"};
        QTest::newRow("CboCOMBaud")
            << "CboCOMBaud" << QStringList{"   2,400bps", "   4,800bps", "   9,600bps",
                                           "  14,400bps", "  19,200bps", "  28,800bps",
                                           "  38,400bps", "  57,600bps", " 115,200bps"};
        QTest::newRow("CboCOMParity")
            << "CboCOMParity" << QStringList{"  None Parity", "  Odd Parity", "  Even Parity"};
        QTest::newRow("CboCOMBitLen")
            << "CboCOMBitLen" << QStringList{"  7 bits length", "  8 bits length"};
        QTest::newRow("CboLPTPort")
            << "CboLPTPort" << QStringList{" LPT1:  (378h)", " LPT2:  (278h)", " LPT3:  (3BCh)"};
    }
    void entries() {
        QFETCH(QString, name);
        QFETCH(QStringList, entries);
        InterfaceSetting s = defaults();
        DlgIFSet dlg(s);
        QComboBox* cbo = list(dlg, name);
        // A list that cannot be edited limits the user to these entries, so no free text has to be
        // turned into a setting.
        QVERIFY(!cbo->isEditable());
        QStringList shown;
        for (int i = 0; i < cbo->count(); ++i)
            shown << cbo->itemText(i);
        QCOMPARE(shown, entries);
    }

    void openingShowsTheSettings() {
        InterfaceSetting s = defaults();
        {
            // This dialog ends with the block, before s is changed, so the second dialog below
            // opens on the new values.
            DlgIFSet dlg(s);
            QVERIFY(option(dlg, 0)->isChecked());
            QCOMPARE(list(dlg, "CboCOMPort")->currentText(), QString(" COM1:"));
            QCOMPARE(list(dlg, "CboCOMBaud")->currentText(), QString("  19,200bps"));
            QCOMPARE(list(dlg, "CboCOMParity")->currentText(), QString("  None Parity"));
            QCOMPARE(list(dlg, "CboCOMBitLen")->currentText(), QString("  8 bits length"));
            QCOMPARE(list(dlg, "CboLPTPort")->currentText(), QString(" LPT1:  (378h)"));
            QVERIFY(!check(dlg, "ChkResponse")->isChecked());
            QVERIFY(check(dlg, "ChkCRSet")->isChecked());
            QVERIFY(!check(dlg, "ChkVirtualLPT")->isChecked());
            QCOMPARE(box(dlg, "TxtLANPort")->text(), QString("9100"));
            for (int i = 0; i < 4; ++i)
                QCOMPARE(box(dlg, QString("TxtLANPrnIP(%1)").arg(i))->text(),
                         QString::number(BuildConfig::DefaultPrinterIp[i]));
        }

        // From here every setting shown differs from its default, so a control that ignored its
        // setting and kept its first state would be caught.
        s.Interface = InterfaceParallel;
        // Port numbers count from 1 while list entries count from 0: port 3 is the entry at index
        // 2.
        s.COMPort = 3;
        // The code is the rate divided by 100, so 144 stands for 14,400bps.
        s.COMBaud = 144;
        s.COMParity = 2;
        s.COMBitLen = 7;
        s.COMResponse = FlagSet;
        s.CRCode = FlagClear;
        s.LPTPort = 3;
        s.VirtualLPT = FlagSet;
        // Zero is shown as "0", not as an empty box.
        s.LANSendPort = 0;
        // 0 and 255 are the lowest and highest values an octet can have.
        s.LANPrnIP = {10, 0, 255, 5};
        const InterfaceSetting before = s;
        DlgIFSet dlg(s);
        QVERIFY(option(dlg, 1)->isChecked());
        QCOMPARE(list(dlg, "CboCOMPort")->currentText(), QString(" COM3:"));
        QCOMPARE(list(dlg, "CboCOMBaud")->currentText(), QString("  14,400bps"));
        QCOMPARE(list(dlg, "CboCOMParity")->currentText(), QString("  Even Parity"));
        QCOMPARE(list(dlg, "CboCOMBitLen")->currentText(), QString("  7 bits length"));
        QCOMPARE(list(dlg, "CboLPTPort")->currentText(), QString(" LPT3:  (3BCh)"));
        QVERIFY(check(dlg, "ChkResponse")->isChecked());
        QVERIFY(!check(dlg, "ChkCRSet")->isChecked());
        QVERIFY(check(dlg, "ChkVirtualLPT")->isChecked());
        QCOMPARE(box(dlg, "TxtLANPort")->text(), QString("0"));
        const QString octets[4] = {"10", "0", "255", "5"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(box(dlg, QString("TxtLANPrnIP(%1)").arg(i))->text(), octets[i]);

        // Change without edits keeps every value (14,400 stays code 144).
        QTest::mouseClick(control<QPushButton>(dlg, "CmdSet"), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Comparing the whole setting also catches a value that is shown correctly but converted
        // wrongly on the way back.
        QCOMPARE(s, before);
    }

    void changeStoresEveryControl() {
        InterfaceSetting s = defaults();
        // No control shows this value. It stays at 378h even though the edits choose LPT2, whose
        // base is 278h, so a dialog that worked out the base itself would fail the comparison.
        s.LPTBase = 0x378;
        DlgIFSet dlg(s);
        dlg.show();
        editEverything(dlg);
        QTest::mouseClick(control<QPushButton>(dlg, "CmdSet"), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());

        // Starting again from the defaults means that a field not named below must come through
        // Change untouched.
        InterfaceSetting expected = defaults();
        expected.Interface = InterfaceLan;
        expected.COMPort = 3;
        // Entries turn into codes here: baud index 3 becomes 144, bit length index 0 becomes 7,
        // and LPT index 1 becomes port 2.
        expected.COMBaud = 144;
        expected.COMParity = 1;
        expected.COMBitLen = 7;
        expected.LPTPort = 2;
        expected.COMResponse = FlagSet;
        expected.VirtualLPT = FlagSet;
        expected.CRCode = FlagClear;
        expected.LANSendPort = 80;
        expected.LANPrnIP = {10, 0, 0, 5};
        expected.LPTBase = 0x378; // derived by the summary, never by the dialog
        QCOMPARE(s, expected);
    }

    // The same text goes into both boxes, which differ in length and range. Text without a number
    // stores 0, while a number out of range leaves the old value, 9100 or 192.
    void changeStoresTheTexts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("port");  // stored from TxtLANPort
        QTest::addColumn<int>("octet"); // stored from TxtLANPrnIP(2)
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("-1") << "-1" << 9100 << 192;
        // The digits at the start count and the rest is dropped.
        QTest::newRow("12a") << "12a" << 12 << 12;
        // 256 is a valid port but above 255, so the octet keeps 192 while the port changes. One
        // bad box does not stop the other from being stored.
        QTest::newRow("256") << "256" << 256 << 192;
        QTest::newRow("-5") << "-5" << 9100 << 192;
        QTest::newRow("255") << "255" << 255 << 255;
        // Halves go to the even neighbour: 2.5 becomes 2, while 3.5 in the next row becomes 4.
        // Rounding halves up would give 3 here, and cutting off the fraction would give 3 there.
        QTest::newRow("2.5 to even") << "2.5" << 2 << 2;
        QTest::newRow("3.5 to even") << "3.5" << 4 << 4;
        QTest::newRow("letters") << "abc" << 0 << 0;
        // The port box takes four characters and the octet box three, so the remaining keys have
        // no effect: 1234 and 123.
        QTest::newRow("longer than the box") << "12345" << 1234 << 123;
    }
    void changeStoresTheTexts() {
        QFETCH(QString, typed);
        QFETCH(int, port);
        QFETCH(int, octet);
        InterfaceSetting s = defaults();
        DlgIFSet dlg(s);
        dlg.show();
        type(box(dlg, "TxtLANPort"), typed);
        type(box(dlg, "TxtLANPrnIP(2)"), typed);
        QTest::mouseClick(control<QPushButton>(dlg, "CmdSet"), Qt::LeftButton);
        QCOMPARE(int(s.LANSendPort), port);
        QCOMPARE(int(s.LANPrnIP[2]), octet);
        // Only the third octet was typed into, so its neighbour has to keep the default.
        QCOMPARE(s.LANPrnIP[0], BuildConfig::DefaultPrinterIp[0]);
    }

    void enterIsChange() {
        InterfaceSetting s = defaults();
        DlgIFSet dlg(s);
        dlg.show();
        type(box(dlg, "TxtLANPort"), "515");
        // The key goes to the text box, not to the button, so this shows that Return reaches
        // Change while the user is still typing.
        QTest::keyClick(box(dlg, "TxtLANPort"), Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // QCOMPARE needs both sides to have the same type, hence the cast to the field's 16-bit
        // type.
        QCOMPARE(s.LANSendPort, int16_t(515));
    }

    void closingWithoutChangeStoresNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("close box") << "close box";
    }
    void closingWithoutChangeStoresNothing() {
        QFETCH(QString, how);
        InterfaceSetting s = defaults();
        const InterfaceSetting before = s;
        DlgIFSet dlg(s);
        dlg.show();
        // Everything is edited first, because a dialog that stored its controls on closing would
        // otherwise write back equal values and pass unnoticed.
        editEverything(dlg);
        if (how == "Cancel")
            QTest::mouseClick(control<QPushButton>(dlg, "CmdCancel"), Qt::LeftButton);
        else if (how == "Esc")
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            dlg.close();
        QVERIFY(!dlg.isVisible());
        // Rejected is also the result of a dialog that has not finished yet, so the visibility
        // check above is the one that shows it closed.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(s, before);
    }

    void usbCannotBeChosen() {
        InterfaceSetting s = defaults();
        DlgIFSet dlg(s);
        dlg.show();
        QVERIFY(!option(dlg, 2)->isEnabled());
        // The click goes to a disabled button and must change nothing: serial, the default, stays
        // chosen.
        QTest::mouseClick(option(dlg, 2), Qt::LeftButton);
        QVERIFY(option(dlg, 0)->isChecked());
        QVERIFY(!option(dlg, 2)->isChecked());
    }
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestDlgIFSet)
#include "tst_dlg_ifset.moc"
