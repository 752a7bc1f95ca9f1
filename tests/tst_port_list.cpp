// The port list on a /dev, /sys and /proc tree of the test's own: which devices are listed,
// the window's names with VANTELLO_* overrides in force, by-id names, what USB says, which
// serial ports are written line by line, a ttyS node without a UART (asked of a real pty
// through the preloaded tty shim), and the permission hint, seen by a user without rights (as
// root, a child that drops them); as the console shows it, in text and JSON.
#include "PtyPair.h"
#include "cli/PortListText.h"
#include "platform/UsbPrinterList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The names init() clears before and after each test. A test that sets a variable not listed here
// has to unset it itself, or it leaks into the next one.
const QStringList Overrides{"VANTELLO_COM1",    "VANTELLO_COM2",     "VANTELLO_COM3",
                            "VANTELLO_COM4",    "VANTELLO_LPT1",     "VANTELLO_LPT2",
                            "VANTELLO_LPT3",    "VANTELLO_PARPORT1", "VANTELLO_PARPORT2",
                            "VANTELLO_PARPORT3"};

// A directory tree standing for /dev, /sys and /proc.
struct FakeTree {
    // Deleted with the struct, so the tree must outlive each use of its paths.
    QTemporaryDir root;

    QString path(const QString& relative) const { return root.filePath(relative); }
    // Makes the directories on the way. Plain files stand for device nodes, since making real ones
    // takes root. A failure aborts the program, because a half-built tree would only show up later
    // as a puzzling difference in the list.
    void file(const QString& relative, const QByteArray& content = {}) const {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(relative));
    }
    // A relative target is resolved from the directory of the link, not from the root of the tree,
    // so callers count their "../" from there.
    void link(const QString& relative, const QString& target) const {
        QDir().mkpath(QFileInfo(path(relative)).path());
        if (!QFile::link(target, path(relative)))
            qFatal("cannot link %s", qPrintable(relative));
    }
    // The environment is read anew at each scan, so overrides have to be set before this call.
    // Devices are looked for inside the tree, yet the entries name them /dev/..., as the expected
    // lists show.
    QList<PortEntry> scan() const {
        return listPorts(DeviceMap::fromEnvironment(path(QStringLiteral("proc/sys/dev/parport"))),
                         path(QStringLiteral("dev")), path(QStringLiteral("sys")));
    }
};

// A serial port is written byte by byte unless the test says otherwise.
QJsonObject entry(const QString& kind, const QString& device, const QJsonValue& windowName,
                  const QJsonValue& usb = {}, const QStringList& aliases = {},
                  const QJsonValue& write = "byte") {
    // Describes a device the user can open. Tests for other cases change single fields of the
    // result. The write mode is null for anything but a serial port, whatever the caller passes.
    return QJsonObject{{"kind", kind},
                       {"device", device},
                       {"aliases", QJsonArray::fromStringList(aliases)},
                       {"window_name", windowName},
                       {"usb", usb},
                       {"usb_printer", QJsonValue()},
                       {"uart", QJsonValue()},
                       {"write", kind == "serial" ? write : QJsonValue()},
                       {"accessible", true},
                       {"group", QJsonValue()},
                       {"grant_command", QJsonValue()}};
}

// The list as a user without rights to devices of root sees it: when the test runs as root,
// a child process takes the uid and gid of nobody and scans.
QJsonArray scanWithoutRights(const FakeTree& tree) {
    // A user other than root is already shut out by the file modes the test has set, so no child
    // is needed.
    if (::geteuid() != 0)
        return portListJson(tree.scan());
    int fds[2];
    if (::pipe(fds) != 0)
        qFatal("pipe");
    // Giving up root cannot be taken back, so a child does it and the test process keeps its
    // rights for the tests that follow.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The order matters: groups first, then gid, and uid last, because without root's uid the
        // first two calls would be refused. Leftover groups of root could open devices that nobody
        // may not.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        // The child has its own copy of memory, so the list goes back through the pipe as JSON
        // text.
        const QByteArray json = QJsonDocument(portListJson(tree.scan())).toJson();
        // A short write counts as failure and gives exit code 3. Leaving by _exit skips
        // destructors and exit handlers, so the child neither deletes the tree the parent still
        // uses nor goes on with the tests.
        const bool written = ::write(fds[1], json.constData(), json.size()) == json.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(fds[1]);
    // Read to the end before waiting: a child with more JSON than the pipe holds blocks until
    // someone reads, and waiting first would then hang both. The end is seen only because the
    // parent has closed its own write end too.
    QByteArray json;
    char buffer[4096];
    // An error ends the loop just as the end of the data does; the text is then cut short and does
    // not parse.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        json.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Catches a child killed by a signal as well as the exit codes 2 and 3, so a failed scan is
    // not taken for a short list.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the scanning child failed");
    // Text that does not parse gives an empty array, which the caller's check of the size turns
    // into a failure.
    return QJsonDocument::fromJson(json).array();
}
} // namespace

// The tests build a tree, set overrides, scan, and compare the result with the expected JSON and
// mostly with the text too. The two forms are made from the same entries, so a difference in just
// one of them points at the code that writes it.
class TestPortList : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. Overrides set in the shell
    // of whoever runs the tests are cleared too, which would otherwise rename ports in the
    // expected lists.
    void init() {
        for (const QString& name : Overrides)
            qunsetenv(name.toLatin1().constData());
    }
    void cleanup() { init(); }

    void devicesWithTheWindowsNames() {
        FakeTree tree;
        // The names tty, tty1 and null are there to be left out. ttyS10 is there for the order:
        // the list puts it after ttyS4, by number, where plain text order would put it first.
        for (const char* name : {"ttyS0", "ttyS1", "ttyS4", "ttyS5", "ttyS10", "ttyUSB0", "ttyACM0",
                                 "lp0", "parport0", "parport1", "tty", "tty1", "null"})
            tree.file(QStringLiteral("dev/") + name);
        const QString byId = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        // Two levels up from dev/serial/by-id is dev, so the link leads to dev/ttyUSB0.
        tree.link(QStringLiteral("dev/serial/by-id/") + byId, QStringLiteral("../../ttyUSB0"));
        // The kernel's empty ttyS slots have type 0; ttyS1 is the window's COM2 only by default.
        for (const auto& [name, type] : QList<std::pair<QString, QByteArray>>{{"ttyS0", "4\n"},
                                                                              {"ttyS1", "0\n"},
                                                                              {"ttyS4", "4\n"},
                                                                              {"ttyS5", "0\n"},
                                                                              {"ttyS10", "4\n"}})
            tree.file(QStringLiteral("sys/class/tty/%1/type").arg(name), type);
        const QString usb = QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb1/");
        // The values end in a newline, as sysfs writes them; the expected JSON has them without
        // it.
        for (const auto& [attribute, value] :
             QList<std::pair<QString, QByteArray>>{{"idVendor", "0403\n"},
                                                   {"idProduct", "6001\n"},
                                                   {"manufacturer", "FTDI\n"},
                                                   {"product", "FT232R USB UART\n"},
                                                   {"serial", "A50285BI\n"}})
            tree.file(usb + QStringLiteral("1-2/") + attribute, value);
        // The port's directory lies two levels below 1-2, which holds the attributes. The scan has
        // to climb from the port to the USB device to find them.
        QDir().mkpath(tree.path(usb + QStringLiteral("1-2/1-2:1.0/ttyUSB0")));
        // Three levels up from sys/class/tty/ttyUSB0 is sys.
        tree.link(QStringLiteral("sys/class/tty/ttyUSB0/device"),
                  QStringLiteral("../../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/"
                                 "ttyUSB0"));
        // An adapter's port sits on the usb-serial bus; a CDC-ACM device is told by its driver.
        QDir().mkpath(tree.path(QStringLiteral("sys/bus/usb-serial")));
        // Named by the driver link of interface 1-3:1.0 below. This is what has ttyACM0 written
        // line by line although it is not on the usb-serial bus.
        QDir().mkpath(tree.path(QStringLiteral("sys/bus/usb/drivers/cdc_acm")));
        tree.link(usb + QStringLiteral("1-2/1-2:1.0/ttyUSB0/subsystem"),
                  tree.path(QStringLiteral("sys/bus/usb-serial")));
        tree.link(usb + QStringLiteral("1-3/1-3:1.0/driver"),
                  tree.path(QStringLiteral("sys/bus/usb/drivers/cdc_acm")));
        // A ttyS port whose device is a platform UART.
        QDir().mkpath(tree.path(QStringLiteral("sys/bus/platform")));
        // ttyS0 gets a device too, but one outside USB. A port must not be taken for an adapter
        // just because it has a device link, so "byte" and no USB data are expected for it.
        QDir().mkpath(tree.path(QStringLiteral("sys/devices/platform/serial8250")));
        tree.link(QStringLiteral("sys/devices/platform/serial8250/subsystem"),
                  tree.path(QStringLiteral("sys/bus/platform")));
        tree.link(QStringLiteral("sys/class/tty/ttyS0/device"),
                  tree.path(QStringLiteral("sys/devices/platform/serial8250")));
        // Only the two IDs are given here, so manufacturer, product and serial must come out as
        // null and not as empty strings.
        tree.file(usb + QStringLiteral("1-3/idVendor"), "2341\n");
        tree.file(usb + QStringLiteral("1-3/idProduct"), "0043\n");
        QDir().mkpath(tree.path(usb + QStringLiteral("1-3/1-3:1.0")));
        // Leads straight to the interface directory, while ttyUSB0 has a directory of its own
        // below its interface. The climb to the USB device is therefore one step shorter here.
        tree.link(QStringLiteral("sys/class/tty/ttyACM0/device"),
                  QStringLiteral("../../../devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0"));
        // 888 is 378h, the base address of LPT1. parport1 gets no such file, and the list still
        // expects LPT2 (278h) for it.
        tree.file(QStringLiteral("proc/sys/dev/parport/parport0/base-addr"), "888\t1912\n");
        const QString fifo = tree.path(QStringLiteral("printer.fifo"));
        // Lies outside dev, so it can enter the list only through the overrides that name it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The override names the by-id link, while the list must show COM2 at ttyUSB0, so the link
        // has to be followed. It also takes the name from ttyS1, which then has neither a name nor
        // a UART and drops out.
        qputenv("VANTELLO_COM2", "/dev/serial/by-id/" + byId.toLatin1());
        qputenv("VANTELLO_LPT1", QFile::encodeName(fifo));
        // Two window names on one device must give a single entry with both names, not two
        // entries. As LPT1 now points at the fifo, lp0 is left without a name.
        qputenv("VANTELLO_LPT3", QFile::encodeName(fifo));

        const QList<PortEntry> ports = tree.scan();
        const QJsonObject ftdi{{"vendor_id", "0403"},
                               {"product_id", "6001"},
                               {"manufacturer", "FTDI"},
                               {"product", "FT232R USB UART"},
                               {"serial", "A50285BI"}};
        const QJsonObject arduino{{"vendor_id", "2341"},
                                  {"product_id", "0043"},
                                  {"manufacturer", QJsonValue()},
                                  {"product", QJsonValue()},
                                  {"serial", QJsonValue()}};
        // Serial ports come first, then parallel, then ppdev. ttyS1 and ttyS5 are absent because
        // their type is 0, while ttyS4 and ttyS10 stay although the window has no name for them.
        QCOMPARE(portListJson(ports),
                 (QJsonArray{
                     entry("serial", "/dev/ttyACM0", QJsonValue(), arduino, {}, "line"),
                     entry("serial", "/dev/ttyS0", "COM1"),
                     entry("serial", "/dev/ttyS4", QJsonValue()),
                     entry("serial", "/dev/ttyS10", QJsonValue()),
                     entry("serial", "/dev/ttyUSB0", "COM2", ftdi,
                           {QStringLiteral("/dev/serial/by-id/") + byId}, "line"),
                     entry("parallel", "/dev/lp0", QJsonValue()),
                     entry("parallel", fifo, "LPT1:, LPT3:"),
                     entry("ppdev", "/dev/parport0", "LPT1 (378h)"),
                     entry("ppdev", "/dev/parport1", "LPT2 (278h)"),
                 }));
        // Takes entry 0 and entries 4 to 6: ttyACM0, ttyUSB0, lp0 and the fifo. Between them they
        // have a USB device without texts, one with all of them and an alias, a port without a
        // name and one with two.
        QCOMPARE(portListText(ports.first(1) + ports.sliced(4, 3)),
                 QStringLiteral("/dev/ttyACM0 (serial)\n"
                                "  USB 2341:0043\n"
                                "  written line by line (USB adapter)\n"
                                "  read and write: yes\n"
                                "/dev/ttyUSB0 (serial): COM2\n"
                                "  also /dev/serial/by-id/%1\n"
                                "  USB 0403:6001, FTDI FT232R USB UART, serial A50285BI\n"
                                "  written line by line (USB adapter)\n"
                                "  read and write: yes\n"
                                "/dev/lp0 (parallel)\n"
                                "  read and write: yes\n"
                                "%2 (parallel): LPT1:, LPT3:\n"
                                "  read and write: yes\n")
                     .arg(byId, fifo));
    }

    // LPTn is the port at LPTn's base address in both modes, whatever number the kernel gave
    // it; USB printers are listed with their device ID, serial number, port and the name to
    // load them by.
    void lptNamesByBaseAndUsbPrinters() {
        FakeTree tree;
        for (const char* name : {"lp0", "lp1", "parport0", "parport1", "usb/lp0", "usb/lp1"})
            tree.file(QStringLiteral("dev/") + name);
        // 632 is 278h, so the kernel's port 0 is LPT2, and 888 is 378h, so its port 1 is LPT1.
        // Naming by number instead of address would swap the two.
        tree.file(QStringLiteral("proc/sys/dev/parport/parport0/base-addr"), "632\t1656\n");
        tree.file(QStringLiteral("proc/sys/dev/parport/parport1/base-addr"), "888\t1912\n");
        const QString usb = QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb1/");
        // The serial number belongs to the USB device, the device ID to its interface one level
        // below, so the scan has to read from both directories.
        tree.file(usb + "1-1/serial", "RP80-0042\n");
        tree.file(usb + "1-1/1-1:1.0/ieee1284_id", "MFG:Orbeka;MDL:RP-80;CMD:ESC/POS;");
        // No serial number is given for this printer, so its port path 1-2.3 becomes the name to
        // load it by.
        tree.file(usb + "1-2.3/1-2.3:1.0/ieee1284_id", "MFG:Orbeka;MDL:RP-58;");
        tree.link("sys/class/usbmisc/lp0/device", tree.path(usb + "1-1/1-1:1.0"));
        tree.link("sys/class/usbmisc/lp1/device", tree.path(usb + "1-2.3/1-2.3:1.0"));
        // An override may point at a USB printer. Its entry then carries the window name and keeps
        // its kind "usb".
        qputenv("VANTELLO_LPT3", "/dev/usb/lp1");

        const QList<PortEntry> ports = tree.scan();
        QJsonObject first = entry("usb", "/dev/usb/lp0", QJsonValue());
        first["usb_printer"] = QJsonObject{{"device_id", "MFG:Orbeka;MDL:RP-80;CMD:ESC/POS;"},
                                           {"serial", "RP80-0042"},
                                           {"port_path", "1-1"},
                                           {"name", "RP80-0042"}};
        // The missing serial number is null in JSON, while the text below shows it as a dash.
        QJsonObject second = entry("usb", "/dev/usb/lp1", "LPT3:");
        second["usb_printer"] = QJsonObject{{"device_id", "MFG:Orbeka;MDL:RP-58;"},
                                            {"serial", QJsonValue()},
                                            {"port_path", "1-2.3"},
                                            {"name", "1-2.3"}};
        // lp0 and lp1 follow the addresses of parport0 and parport1, so lp0 is LPT2: and lp1 is
        // LPT1:. The USB printers come after both kinds of parallel port.
        QCOMPARE(portListJson(ports), (QJsonArray{
                                          entry("parallel", "/dev/lp0", "LPT2:"),
                                          entry("parallel", "/dev/lp1", "LPT1:"),
                                          entry("ppdev", "/dev/parport0", "LPT2 (278h)"),
                                          entry("ppdev", "/dev/parport1", "LPT1 (378h)"),
                                          first,
                                          second,
                                      }));
        // Skips the four parallel entries and leaves the two USB printers.
        QCOMPARE(portListText(ports.sliced(4)),
                 QStringLiteral("/dev/usb/lp0 (usb)\n"
                                "  device ID MFG:Orbeka;MDL:RP-80;CMD:ESC/POS;\n"
                                "  serial number RP80-0042, USB port 1-1\n"
                                "  load with --usb RP80-0042, written payload by payload\n"
                                "  read and write: yes\n"
                                "/dev/usb/lp1 (usb): LPT3:\n"
                                "  device ID MFG:Orbeka;MDL:RP-58;\n"
                                "  serial number -, USB port 1-2.3\n"
                                "  load with --usb 1-2.3, written payload by payload\n"
                                "  read and write: yes\n"));

        // A printer is found by its serial number or its port path. A full node path is handed
        // back as it is, even /dev/usb/lp7, which the tree does not have. An unknown serial number
        // or a bare "lp0" gives an empty string.
        const QList<UsbPrinterEntry> printers = listUsbPrinters(tree.path("sys"));
        for (const auto& [name, node] :
             QList<std::pair<QString, QString>>{{"RP80-0042", "/dev/usb/lp0"},
                                                {"1-1", "/dev/usb/lp0"},
                                                {"1-2.3", "/dev/usb/lp1"},
                                                {"/dev/usb/lp7", "/dev/usb/lp7"},
                                                {"RP80-0043", ""},
                                                {"lp0", ""}})
            QCOMPARE(usbPrinterNode(name, printers), node);
    }

    // sysfs lists a printer whose node is missing (no udev): not one this user may not open.
    void aUsbPrinterWithoutItsNode() {
        FakeTree tree;
        // Nothing is made below dev, so sysfs is the only place that knows this printer.
        const QString usb = QStringLiteral("sys/devices/platform/dummy_hcd.0/usb1/");
        tree.file(usb + "1-1/serial", "RP80-0042\n");
        // This ID ends in a newline, unlike those in the test above, and must be shown without it.
        tree.file(usb + "1-1/1-1:1.0/ieee1284_id", "MFG:Orbeka;MDL:RP-80;\n");
        tree.link("sys/class/usbmisc/lp0/device", tree.path(usb + "1-1/1-1:1.0"));

        const QList<PortEntry> ports = tree.scan();
        QCOMPARE(ports.size(), 1);
        // The last line has to give the absent node as the reason. Advice to join a group would
        // send the user after rights that are not the trouble.
        QCOMPARE(portListText(ports), QStringLiteral("/dev/usb/lp0 (usb)\n"
                                                     "  device ID MFG:Orbeka;MDL:RP-80;\n"
                                                     "  serial number RP80-0042, USB port 1-1\n"
                                                     "  load with --usb RP80-0042, written "
                                                     "payload by payload\n"
                                                     "  read and write: no; no such printer\n"));
    }

    void aDeviceThisUserCannotOpen() {
        FakeTree tree;
        for (const char* name : {"ttyS0", "ttyUSB0", "lp0"})
            tree.file(QStringLiteral("dev/") + name);
        const QByteArray usb = QFile::encodeName(tree.path(QStringLiteral("dev/ttyUSB0")));
        const QByteArray lp = QFile::encodeName(tree.path(QStringLiteral("dev/lp0")));
        // Without root the files stay in the group they were created with, so that group is read
        // back and expected for both devices. Run as root, the test replaces both names below.
        QString usbGroup = QFileInfo(QString::fromLocal8Bit(usb)).group();
        QString lpGroup = usbGroup;
        if (::geteuid() == 0) {
            // As on a Debian machine: the serial device is root:dialout 0660, lp0 root:root 0600.
            const struct group* dialout = ::getgrnam("dialout");
            // A machine without the group dialout fails here, before the pointer is used.
            QVERIFY(dialout);
            QCOMPARE(::chown(usb.constData(), 0, dialout->gr_gid), 0);
            QCOMPARE(::chmod(usb.constData(), 0660), 0);
            QCOMPARE(::chmod(lp.constData(), 0600), 0);
            usbGroup = QStringLiteral("dialout");
            lpGroup = QStringLiteral("root");
            // QTemporaryDir makes its directory for the owner alone. Unless both directories are
            // opened, the child running as nobody could not reach any node, and ttyS0 would be
            // refused as well.
            for (const QString& dir : {tree.root.path(), tree.path(QStringLiteral("dev"))})
                QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
        } else {
            // The owner has no rights; only the group of ttyUSB0 may read and write.
            QCOMPARE(::chmod(usb.constData(), 0060), 0);
            // The rights of the owner are checked first and the group's are not tried after them.
            // The user who made these files is therefore refused ttyUSB0 even as a member of its
            // group, and lp0 is shut to everyone.
            QCOMPARE(::chmod(lp.constData(), 0000), 0);
        }
        // Set outright, so that the umask of whoever runs the test cannot take the rights away.
        // This is the one device that must read as accessible.
        QCOMPARE(
            ::chmod(QFile::encodeName(tree.path(QStringLiteral("dev/ttyS0"))).constData(), 0666),
            0);

        const QJsonArray ports = scanWithoutRights(tree);
        QCOMPARE(ports.size(), 3);
        QCOMPARE(ports[0].toObject(), entry("serial", "/dev/ttyS0", "COM1"));
        QJsonObject denied = entry("serial", "/dev/ttyUSB0", QJsonValue());
        denied["accessible"] = false;
        denied["group"] = usbGroup;
        // A command is expected here because the group may read and write the node, so joining it
        // helps.
        denied["grant_command"] = QStringLiteral("sudo usermod -aG %1 $USER").arg(usbGroup);
        QCOMPARE(ports[1].toObject(), denied);
        // The group is named but grant_command stays null: with mode 0600 or 0000 the group has no
        // rights, and joining it would gain nothing.
        QJsonObject noGroup = entry("parallel", "/dev/lp0", "LPT1:");
        noGroup["accessible"] = false;
        noGroup["group"] = lpGroup;
        QCOMPARE(ports[2].toObject(), noGroup);

        // Entries filled in by hand, so the wording does not depend on the groups of the machine.
        // The field accessible is left at its default, which the text shows as "no".
        PortEntry usbEntry;
        usbEntry.kind = QStringLiteral("serial");
        usbEntry.device = QStringLiteral("/dev/ttyUSB0");
        usbEntry.group = QStringLiteral("dialout");
        usbEntry.grantCommand = QStringLiteral("sudo usermod -aG dialout $USER");
        PortEntry lpEntry;
        lpEntry.kind = QStringLiteral("parallel");
        lpEntry.device = QStringLiteral("/dev/lp0");
        lpEntry.windowName = QStringLiteral("LPT1:");
        lpEntry.group = QStringLiteral("root");
        // With a grant command the text tells how to get access, and that a new login is needed.
        // Without one it says that the group may not open the device either.
        QCOMPARE(portListText({usbEntry, lpEntry}),
                 QStringLiteral("/dev/ttyUSB0 (serial)\n"
                                "  written byte by byte\n"
                                "  read and write: no; join the group dialout: sudo usermod -aG "
                                "dialout $USER, then log in again\n"
                                "/dev/lp0 (parallel): LPT1:\n"
                                "  read and write: no; its group root may not either\n"));
    }

    // The driver is asked, as setserial does; a node it cannot answer for stays as it was.
    void aTtySNodeWithoutAUart_data() {
        QTest::addColumn<QByteArray>("uartType"); // "": the shim passes the request on
        // Three answers are kept apart: false for no UART, true for a UART, and null when the
        // driver gave no answer.
        QTest::addColumn<QJsonValue>("uart");
        QTest::addColumn<QString>("text");
        // With no UART there is nothing to write to, so the lines on writing and on access are
        // both left out.
        QTest::newRow("type unknown: no UART")
            << QByteArray("0") << QJsonValue(false) << "/dev/ttyS2 (serial): COM3\n  no UART\n";
        QTest::newRow("16550A") << QByteArray("4") << QJsonValue(true)
                                << "/dev/ttyS2 (serial): COM3\n  written byte by byte\n"
                                   "  read and write: yes\n";
        QTest::newRow("no answer (a pty)") << QByteArray() << QJsonValue()
                                           << "/dev/ttyS2 (serial): COM3\n  written byte by "
                                              "byte\n  read and write: yes\n";
    }
    void aTtySNodeWithoutAUart() {
        QFETCH(QByteArray, uartType);
        QFETCH(QJsonValue, uart);
        QFETCH(QString, text);
        // Without the shim the request would go to the pty itself, which has no UART type to give,
        // and the first two rows would fail with no hint why.
        QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains("vantello_tty_shim"),
                 "run through ctest, which preloads the tty shim");
        PtyPair pty;
        QVERIFY(pty.ok());
        FakeTree tree;
        // The tree has no type file for ttyS2, so what is known of its UART has to come from
        // asking the node.
        tree.link(QStringLiteral("dev/ttyS2"), QString::fromLocal8Bit(pty.slavePath()));
        qputenv("VANTELLO_SHIM_TTY", pty.slavePath());
        // An empty value makes the shim pass the request on to the pty, for the row where no
        // answer comes.
        qputenv("VANTELLO_SHIM_UART_TYPE", uartType);
        const QList<PortEntry> ports = tree.scan();
        // Unset before the checks: a failing QCOMPARE leaves the function at once, and init() does
        // not clear these two, so the next row or test would inherit them.
        qunsetenv("VANTELLO_SHIM_TTY");
        qunsetenv("VANTELLO_SHIM_UART_TYPE");

        QCOMPARE(ports.size(), 1);
        QCOMPARE(portListJson(ports)[0].toObject()["uart"], uart);
        // Only a definite "no UART" takes the write mode away. A port that gave no answer is still
        // taken as usable and written byte by byte.
        QCOMPARE(portListJson(ports)[0].toObject()["write"],
                 uart == QJsonValue(false) ? QJsonValue() : QJsonValue("byte"));
        QCOMPARE(portListText(ports), text);
    }

    void noPorts() {
        FakeTree tree;
        // Here dev is there but empty, and sys and proc do not exist at all. The scan must take
        // that as an empty list.
        QDir().mkpath(tree.path(QStringLiteral("dev")));
        QVERIFY(tree.scan().isEmpty());
        // An empty list still gets a sentence, so the console does not answer with nothing.
        QCOMPARE(portListText({}),
                 QStringLiteral("No serial or parallel ports or USB printers found.\n"));
    }
};

QTEST_GUILESS_MAIN(TestPortList)
#include "tst_port_list.moc"
