// The USB printers read from sysfs: what the parser makes of the files' text as captured on
// real machines and in the kernel test's guest, each case a row.
#include "platform/UsbPrinterList.h"

#include <QTest>

// Checks parseUsbPrinters on text held in the rows, so no printer is needed. A row pairs the raw
// records (node name, device path, device ID, serial number) with the printers expected, each
// flattened to one string for comparison. The declaration lets lists of these records travel in a
// test data column.
Q_DECLARE_METATYPE(UsbPrinterSysfs)

namespace {
// The port path expected from this is 1-1: the last directory's name without the interface suffix
// ":1.0".
const QString DummyHcd = "/sys/devices/platform/dummy_hcd.0/usb1/1-1/1-1:1.0";
const QString BehindAHub = "/sys/devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2.4/3-2.4:1.0";
} // namespace

class TestUsbPrinterList : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QList<UsbPrinterSysfs>>("sysfs");
        QTest::addColumn<QStringList>("printers"); // node|device ID|serial|port path
        QTest::newRow("the kernel's printer gadget")
            << QList<UsbPrinterSysfs>{{"lp0", DummyHcd, "MFG:Orbeka;MDL:RP-80;CMD:ESC/POS;\n",
                                       "RP80-0042\n"}}
            << QStringList{"/dev/usb/lp0|MFG:Orbeka;MDL:RP-80;CMD:ESC/POS;|RP80-0042|1-1"};
        QTest::newRow("behind a hub, no serial number")
            << QList<UsbPrinterSysfs>{{"lp1", BehindAHub, "MFG:Orbeka;MDL:RP-58;\n", ""}}
            << QStringList{"/dev/usb/lp1|MFG:Orbeka;MDL:RP-58;||3-2.4"};
        // Spaces, tabs and the newline go from both ends, so "\tA1 \n" becomes "A1".
        QTest::newRow("blanks around the device ID and serial")
            << QList<UsbPrinterSysfs>{{"lp0", DummyHcd, "  MFG:X;MDL:Y; \n", "\tA1 \n"}}
            << QStringList{"/dev/usb/lp0|MFG:X;MDL:Y;|A1|1-1"};
        // The printer is still listed by its node, with the other three fields empty.
        QTest::newRow("a device link that leads nowhere")
            << QList<UsbPrinterSysfs>{{"lp3", "", "", ""}} << QStringList{"/dev/usb/lp3|||"};
        // A bare "lp" with no number is left out too.
        QTest::newRow("other members of the class are no printers")
            << QList<UsbPrinterSysfs>{{"hiddev0", BehindAHub, "", ""}, {"lp", DummyHcd, "", ""}}
            << QStringList{};
        // Sorted as text, lp10 would come first.
        QTest::newRow("by node number: lp2 before lp10")
            << QList<UsbPrinterSysfs>{{"lp10", DummyHcd, "", "B\n"}, {"lp2", BehindAHub, "", "A\n"}}
            << QStringList{"/dev/usb/lp2||A|3-2.4", "/dev/usb/lp10||B|1-1"};
        QTest::newRow("none") << QList<UsbPrinterSysfs>{} << QStringList{};
    }
    void parse() {
        QFETCH(QList<UsbPrinterSysfs>, sysfs);
        QFETCH(QStringList, printers);
        QStringList parsed;
        // Joining with a bar keeps empty fields in sight, so a value in the wrong field fails the
        // comparison.
        for (const UsbPrinterEntry& e : parseUsbPrinters(sysfs))
            parsed << QStringList{e.device, e.deviceId, e.serial, e.portPath}.join('|');
        QCOMPARE(parsed, printers);
    }
};

QTEST_APPLESS_MAIN(TestUsbPrinterList)
#include "tst_usb_printer_list.moc"
