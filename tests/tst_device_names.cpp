// Which Linux device stands for each port the program names, with the VANTELLO_* overrides, and
// the device map that holds them as a value.
#include "platform/DeviceNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A row can set an override only if its name is listed here, since setOnly clears just these
// names. One left out would stay set for the following rows, or leak in from the shell that
// started the tests.
const char* const Overrides[] = {"VANTELLO_COM1",    "VANTELLO_COM2",     "VANTELLO_COM3",
                                 "VANTELLO_COM4",    "VANTELLO_LPT1",     "VANTELLO_LPT2",
                                 "VANTELLO_LPT3",    "VANTELLO_PARPORT1", "VANTELLO_PARPORT2",
                                 "VANTELLO_PARPORT3"};

// Sets one override (none when variable is empty) and clears all others.
void setOnly(const QString& variable, const QString& value) {
    // Clearing has to come first, because the list includes the variable about to be set.
    for (const char* name : Overrides)
        qunsetenv(name);
    // An empty variable name means no override at all. A named variable with an empty value is
    // still set, to an empty string, and one row of serialPorts depends on that difference.
    if (!variable.isEmpty())
        qputenv(variable.toLatin1().constData(), value.toLocal8Bit());
}

// A /proc/sys/dev/parport of the kernel ports given as "parportK=base-addr file contents".
void writeKernelPorts(const QTemporaryDir& proc, const QStringList& kernelPorts) {
    // An empty list leaves the directory empty, which stands for a kernel that lists no parallel
    // ports.
    for (const QString& entry : kernelPorts) {
        // The entry is split at its first equals sign: "parport0=632\t1656\n" gives the directory
        // parport0 and the contents "632\t1656\n", tab and line end included.
        const QString name = entry.section('=', 0, 0);
        QVERIFY(QDir(proc.path()).mkdir(name));
        QFile file(proc.filePath(name + "/base-addr"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file object ends with each turn of the loop, which flushes and closes it, so the
        // contents are on disk before a map is read from them.
        file.write(entry.section('=', 1).toLatin1());
    }
}

// ACPI on a QEMU machine with two parallel ports lists 278h first.
const QStringList TwoPorts{"parport0=632\t1656\n", "parport1=888\t1912\n"};
// The addresses are decimal: 632 is 278h and 888 is 378h. This list has a port but none at 378h,
// which is a different case from an empty list, where the position decides.
const QStringList OnlyAt278h{"parport0=632\t1656\n"};
} // namespace

// Each data row sets at most one override and reads a new map from a temporary directory in place
// of the kernel's own, so the ports and variables of the machine running the tests do not matter.
class TestDeviceNames : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every data row as well as every test function, even a failed one,
    // so no override outlives its row.
    void cleanup() { setOnly({}, {}); }

    void serialPorts_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("path");
        // Without an override, port n is ttyS(n-1), as the kernel counts from 0.
        QTest::newRow("COM1") << 1 << ""
                              << ""
                              << "/dev/ttyS0";
        QTest::newRow("COM4") << 4 << ""
                              << ""
                              << "/dev/ttyS3";
        QTest::newRow("COM2 on a USB adapter") << 2 << "VANTELLO_COM2"
                                               << "/dev/ttyUSB0"
                                               << "/dev/ttyUSB0";
        QTest::newRow("another port's override does not apply") << 3 << "VANTELLO_COM2"
                                                                << "/dev/ttyUSB0"
                                                                << "/dev/ttyS2";
        // A variable that is set but empty counts as not set; it does not give the port an empty
        // path.
        QTest::newRow("an empty override does not apply") << 1 << "VANTELLO_COM1"
                                                          << ""
                                                          << "/dev/ttyS0";
        // A port outside 1 to 4 has no device, and the answer is an empty string.
        QTest::newRow("no COM5") << 5 << ""
                                 << ""
                                 << "";
    }
    void serialPorts() {
        QFETCH(int, port);
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, path);
        // The variables have to be in place before fromEnvironment runs, since it reads them
        // during that call.
        setOnly(variable, value);
        QTemporaryDir proc;
        QCOMPARE(DeviceMap::fromEnvironment(proc.path()).serialPath(port), path);
    }

    void parallelDeviceFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("kernelPorts");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("path");
        QTest::newRow("LPT1:") << "LPT1:" << QStringList{} << ""
                               << ""
                               << "/dev/lp0";
        QTest::newRow("LPT3:") << "LPT3:" << QStringList{} << ""
                               << ""
                               << "/dev/lp2";
        // The test does not create this file: the map hands back the override's text as it stands.
        QTest::newRow("LPT3: named by its override") << "LPT3:" << QStringList{} << "VANTELLO_LPT3"
                                                     << "/tmp/printer.fifo"
                                                     << "/tmp/printer.fifo";
        QTest::newRow("no LPT4:") << "LPT4:" << QStringList{} << ""
                                  << ""
                                  << "";
        // The number comes from the kernel's entry, not from the LPT number: 378h is 888, found in
        // parport1, so the device is lp1.
        QTest::newRow("LPT1: is the lp device of the port at 378h") << "LPT1:" << TwoPorts << ""
                                                                    << ""
                                                                    << "/dev/lp1";
        QTest::newRow("LPT2: is the lp device of the port at 278h") << "LPT2:" << TwoPorts << ""
                                                                    << ""
                                                                    << "/dev/lp0";
        // No listed port has number 2, so falling back to the position cannot hand out another
        // port's device.
        QTest::newRow("LPT3: at 3BCh not listed: by position") << "LPT3:" << TwoPorts << ""
                                                               << ""
                                                               << "/dev/lp2";
        // The position would give lp0, but parport0 is known to be at 278h. Output for LPT1: would
        // then reach the wrong printer, so the path is empty.
        QTest::newRow("LPT1: without a port at 378h: none, not 278h's lp0")
            << "LPT1:" << OnlyAt278h << ""
            << ""
            << "";
        QTest::newRow("the override wins over the base") << "LPT1:" << TwoPorts << "VANTELLO_LPT1"
                                                         << "/dev/usb/lp0"
                                                         << "/dev/usb/lp0";
        // Text that is no port name gives an empty path and is never passed through as a path
        // itself.
        QTest::newRow("not a port name") << "/etc/passwd" << QStringList{} << ""
                                         << ""
                                         << "";
    }
    void parallelDeviceFiles() {
        QFETCH(QString, name);
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, path);
        QFETCH(QStringList, kernelPorts);
        QTemporaryDir proc;
        // The directory is filled before fromEnvironment reads it.
        writeKernelPorts(proc, kernelPorts);
        setOnly(variable, value);
        QCOMPARE(DeviceMap::fromEnvironment(proc.path()).lptPath(name), path);
    }

    void parportDevices_data() {
        QTest::addColumn<int>("base");
        QTest::addColumn<QStringList>("kernelPorts"); // "parportK=base-addr file contents"
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("path");
        QTest::newRow("378h by position") << 0x378 << QStringList{} << ""
                                          << ""
                                          << "/dev/parport0";
        QTest::newRow("3BCh by position") << 0x3BC << QStringList{} << ""
                                          << ""
                                          << "/dev/parport2";
        QTest::newRow("the kernel's port with base 378h") << 0x378 << TwoPorts << ""
                                                          << ""
                                                          << "/dev/parport1";
        QTest::newRow("the kernel's port with base 278h") << 0x278 << TwoPorts << ""
                                                          << ""
                                                          << "/dev/parport0";
        QTest::newRow("3BCh not listed: by position") << 0x3BC << TwoPorts << ""
                                                      << ""
                                                      << "/dev/parport2";
        QTest::newRow("378h without a port there: none, not 278h's parport0")
            << 0x378 << OnlyAt278h << ""
            << ""
            << "";
        // The override's number follows the LPT order, not the kernel's: 278h belongs to LPT2,
        // though the kernel lists that port as parport0.
        QTest::newRow("override for LPT2") << 0x278 << TwoPorts << "VANTELLO_PARPORT2"
                                           << "/dev/parport5"
                                           << "/dev/parport5";
        QTest::newRow("override for LPT3") << 0x3BC << QStringList{} << "VANTELLO_PARPORT3"
                                           << "/dev/parport4"
                                           << "/dev/parport4";
        // Only the three LPT bases have a device, so 300h gives an empty path, not a guess by
        // position.
        QTest::newRow("unknown base") << 0x300 << QStringList{} << ""
                                      << ""
                                      << "";
    }
    void parportDevices() {
        QFETCH(int, base);
        QFETCH(QStringList, kernelPorts);
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, path);
        QTemporaryDir proc;
        writeKernelPorts(proc, kernelPorts);
        setOnly(variable, value);
        // The column is a plain int, while the map takes a 16-bit base; every base in the table
        // fits.
        QCOMPARE(DeviceMap::fromEnvironment(proc.path()).parportPath(static_cast<uint16_t>(base)),
                 path);
    }

    // The map is read once: a variable set afterwards changes nothing, and a target's own map
    // names its device without touching the environment or another map.
    void theMapIsAValue() {
        QTemporaryDir proc;
        setOnly("VANTELLO_COM2", "/dev/ttyUSB0");
        const DeviceMap environment = DeviceMap::fromEnvironment(proc.path());
        // This comes after the map was read, so ttyUSB9 must not show up in the checks below.
        setOnly("VANTELLO_COM2", "/dev/ttyUSB9");
        QCOMPARE(environment.serialPath(1), QString("/dev/ttyS0"));
        QCOMPARE(environment.serialPath(2), QString("/dev/ttyUSB0"));
        QCOMPARE(environment.lptPath("LPT3:"), QString("/dev/lp2"));
        QCOMPARE(environment.parportPath(0x278), QString("/dev/parport1"));

        // The copy is changed next, and the last checks show that the source map kept its own
        // paths.
        DeviceMap target = environment;
        target.setSerial(1, "/dev/ttyACM0");
        target.setLpt(2, "/tmp/lpt");
        // A port outside the range is ignored: nothing is stored, and the lookup of port 5 below
        // still gives an empty string.
        target.setSerial(5, "/dev/ignored");
        QCOMPARE(target.serialPath(1), QString("/dev/ttyACM0"));
        QCOMPARE(target.lptPath("LPT2:"), QString("/tmp/lpt"));
        QCOMPARE(target.serialPath(5), QString());
        // The colon is part of the name, so "LPT2" finds nothing even though port 2 has a path by
        // now.
        QCOMPARE(target.lptPath("LPT2"), QString());
        QCOMPARE(environment.serialPath(1), QString("/dev/ttyS0"));
        QCOMPARE(qEnvironmentVariable("VANTELLO_COM1"), QString());
    }
};

// No application object is created, so code tested here must not need an event loop.
QTEST_APPLESS_MAIN(TestDeviceNames)
#include "tst_device_names.moc"
