// Vantello.ini: the bytes the writer produces, what the reader accepts and ignores, where the
// file lives, bad files, and that an interrupted write leaves the previous file intact.
#include "BuildConfig.h"
#include "core/Numbers.h"
#include "settings/SettingsFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed time passed to the writer, so that the header, and with it the whole file, can be
// compared byte for byte. Month 3 and day 7 differ, which makes a swapped order show up.
const QDateTime Moment(QDate(2026, 3, 7), QTime(14, 5, 9));
// The first line that the writer gives for Moment: month before day, hours on a 24-hour clock. It
// ends in CR LF, so tests can append key lines to it directly.
const QByteArray Header("Vantello  for Orbeka Printers    03-07-2026  14:05:09\r\n");

Shared defaults() {
    // The starting state of nearly all tests. The rows below rely on what Init_Setting gives:
    // Interface 1, COMPort 1, LPTPort 1, COMBaud 192, COMParity 0, COMBitLen 8, LANSendPort 9100
    // and no files.
    Shared shared;
    Init_Setting(shared);
    return shared;
}

// Reads `bytes` as a settings file into fresh defaults.
Shared readBytes(const QByteArray& bytes) {
    Shared shared = defaults();
    // The reader works on an open device, so a buffer in memory can stand in for a file and no
    // folder is involved. setData has to come before open, because QBuffer ignores it on an open
    // buffer.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readSettingsRecord(buffer, shared);
    return shared;
}

// A literal with its NUL bytes.
template <std::size_t N> QByteArray bytesOf(const char (&text)[N]) {
    // N also counts the NUL that ends the literal, hence N - 1: "a\0b" has N = 4 and gives 3
    // bytes. Without an explicit length QByteArray would stop at the first NUL and lose the rest.
    return QByteArray(text, N - 1);
}

// A file that cannot be opened gives an empty array, so a missing file shows as a failed
// comparison wherever content is expected.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// QVERIFY and QCOMPARE return from the function they stand in, which is why this helper is void. A
// failure marks the test as failed but ends this helper alone; the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// One field of the interface settings by its key name.
int fieldOf(const Shared& shared, const QString& name) {
    // Fields of different integer types are all widened to int, so one column of expected values
    // serves for each of them. A flag that is on comes out as -1 and one that is off as 0, the
    // values readKeys compares with.
    const InterfaceSetting& s = shared.Setting;
    if (name == "Interface")
        return s.Interface;
    if (name == "COMPort")
        return s.COMPort;
    if (name == "LPTPort")
        return s.LPTPort;
    if (name == "VirtualLPT")
        return s.VirtualLPT;
    if (name == "COMBaud")
        return s.COMBaud;
    if (name == "COMParity")
        return s.COMParity;
    if (name == "COMBitLen")
        return s.COMBitLen;
    if (name == "COMResponse")
        return s.COMResponse;
    if (name == "LANSendPort")
        return s.LANSendPort;
    // The last character picks the octet: "LANPrnIP3" gives digit 3 and index 2. The name must end
    // in a digit from 1 to 4, as the index is not checked here.
    if (name.startsWith("LANPrnIP"))
        return s.LANPrnIP[name.back().digitValue() - 1];
    // A mistyped field name in a data row ends the whole test program here instead of passing as
    // some value. It also means the function needs no return after the last comparison.
    qFatal("unknown field %s", qPrintable(name));
}

// What the reader may leave behind, whatever the file held.
void checkInvariants(const Shared& shared) {
    const InterfaceSetting& s = shared.Setting;
    // 3 is missing on purpose: the writer turns it into Interface=U, but the reader ignores that
    // value, so 3 can't come out of a file.
    QVERIFY(s.Interface == 1 || s.Interface == 2 || s.Interface == 4);
    QVERIFY(s.COMPort >= 1 && s.COMPort <= 4);
    QVERIFY(s.LPTPort >= 1 && s.LPTPort <= 3);
    // Rates are held in hundreds of bits per second, so 1152 means 115200. The full rate would not
    // fit in 16 bits.
    QVERIFY(QList<int>({24, 48, 96, 144, 192, 288, 384, 576, 1152}).contains(s.COMBaud));
    QVERIFY(s.COMParity <= 2);
    QVERIFY(s.COMBitLen == 7 || s.COMBitLen == 8);
    QVERIFY(s.LANSendPort >= 0 && s.LANSendPort <= 9999);
    for (int16_t octet : s.LANPrnIP)
        QVERIFY(octet >= 0 && octet <= 255);
    // This check has to come before the loop. If the count were above 5, QVERIFY would return here
    // and the loop would not index past the five entries of CareerFile.
    QVERIFY(shared.State.CareerCount <= 5);
    for (int i = 0; i < shared.State.CareerCount; ++i)
        QVERIFY(shared.State.CareerFile[i].startsWith('/'));
}

// Settings for which the writer puts out each of its keys, since a value equal to its default is
// mostly left out of the file. Calls return equal values, so a test can write one result and
// compare with another.
Shared everythingChanged() {
    Shared shared = defaults();
    InterfaceSetting& s = shared.Setting;
    s.Interface = 2;
    s.COMPort = 3;
    s.LPTPort = 2;
    s.VirtualLPT = FlagSet;
    s.COMBaud = 1152;
    s.COMParity = 1;
    s.COMBitLen = 7;
    s.COMResponse = FlagSet;
    s.LANSendPort = 80;
    s.LANPrnIP = {10, 0, 0, 5};
    RunState& r = shared.State;
    // The count must agree with the paths filled in below. These cover an upper-case extension,
    // letters outside ASCII and a blank inside a name, so the write and round-trip tests exercise
    // all three.
    r.CareerCount = 5;
    r.CareerFile = {"/fw/e.hex", "/fw/D.HEX", "/home/tech/Über/c.hex", "/srv/фирма/b.hex",
                    "/fw/a b.hex"};
    return shared;
}

// The permission bits of a file, its link followed.
int modeOf(const QString& path) {
    // Returns -1 when the file can't be examined, which no permission value equals, so a missing
    // file fails the comparison in the caller.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type that st_mode also carries: a regular file with 0100644 gives
    // 0644.
    return int(st.st_mode & 07777);
}

void setMode(const QString& path, int mode) {
    // The result is checked because the read-only tests would prove nothing if the mode had not
    // been changed. encodeName gives the path in the bytes the file system uses.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// The place used when the program's own folder won't do. The result depends on the test mode that
// initTestCase switches on, so it must not be evaluated before then, for example in a global
// constant.
QString configFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath("Vantello.ini");
}

// The helper is looked for beside the test program unless VANTELLO_BIN_DIR names another folder,
// which is needed when the two are built or run from different places.
QString helperPath() {
    const QString dir =
        qEnvironmentVariable("VANTELLO_BIN_DIR", QCoreApplication::applicationDirPath());
    return QDir(dir).filePath("settings_write_helper");
}

} // namespace

// The tests work on three levels. settingFileBytes and readSettingsRecord turn settings into bytes
// and back in memory; writeSettingFileTo and readSettingFileFrom add a given path;
// Write_Setting_File and Read_Setting_File also choose the place from State.AppDir. Each test
// builds its own Shared and temporary folder. What they do share is the file in the configuration
// folder, so a test that uses it must remove it. Qt Test runs initTestCase first and calls a test
// once for each row of its _data slot.
class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    // Redirects the standard locations to folders meant for tests. Without it, the tests that
    // write and remove configFile() would work on the real settings of whoever runs them.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void writesKeysInOrderWithTheirNumberForms() {
        // The number forms differ from key to key: COMPort and LPTPort have no blank after the
        // equals sign, the other numbers have one, and Odd carries a trailing blank. The literal
        // is split after \x9c because the b and e of "ber" are hex digits and would otherwise be
        // read as part of the escape.
        const QByteArray expected = Header +
                                    "Interface=P\r\n"
                                    "COMPort=3\r\n"
                                    "LPTPort=2\r\n"
                                    "VirtualLPT=ON\r\n"
                                    "COMBaud= 115200\r\n"
                                    "COMParity=Odd \r\n"
                                    "COMBitLen= 7\r\n"
                                    "COMResponse=ON\r\n"
                                    "LANSendPort= 80\r\n"
                                    "LANPrnIP1= 10\r\n"
                                    "LANPrnIP2= 0\r\n"
                                    "LANPrnIP3= 0\r\n"
                                    "LANPrnIP4= 5\r\n"
                                    "FILE= /fw/e.hex\r\n"
                                    "FILE= /fw/D.HEX\r\n"
                                    "FILE= /home/tech/\xc3\x9c"
                                    "ber/c.hex\r\n"
                                    "FILE= /srv/\xd1\x84\xd0\xb8\xd1\x80\xd0\xbc\xd0\xb0/b.hex\r\n"
                                    "FILE= /fw/a b.hex\r\n";
        QCOMPARE(settingFileBytes(everythingChanged(), Moment), expected);
    }

    // Covers values that everythingChanged leaves out. Each row gives a field, the stored value
    // and the complete line expected for it, without its line end.
    void writtenValues_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("serial") << "Interface" << 1 << QByteArray("Interface=R");
        // The writer has a letter for 3 even though the reader does not take it back; readKeys has
        // the matching rows, where U and USB are ignored.
        QTest::newRow("USB") << "Interface" << 3 << QByteArray("Interface=U");
        QTest::newRow("LAN") << "Interface" << 4 << QByteArray("Interface=L");
        QTest::newRow("COM4") << "COMPort" << 4 << QByteArray("COMPort=4");
        QTest::newRow("2400") << "COMBaud" << 24 << QByteArray("COMBaud= 2400");
        QTest::newRow("9600") << "COMBaud" << 96 << QByteArray("COMBaud= 9600");
        // Even has no trailing blank, unlike "Odd ".
        QTest::newRow("even") << "COMParity" << 2 << QByteArray("COMParity=Even");
        // 0 differs from the default 9100, so it is written, although the reader would ignore it.
        QTest::newRow("port 0") << "LANSendPort" << 0 << QByteArray("LANSendPort= 0");
    }
    void writtenValues() {
        QFETCH(QString, field);
        QFETCH(int, value);
        QFETCH(QByteArray, line);
        Shared shared = defaults();
        if (field == "Interface")
            shared.Setting.Interface = uint8_t(value);
        else if (field == "COMPort")
            shared.Setting.COMPort = uint8_t(value);
        else if (field == "COMBaud")
            shared.Setting.COMBaud = int16_t(value);
        else if (field == "COMParity")
            shared.Setting.COMParity = uint8_t(value);
        else
            shared.Setting.LANSendPort = int16_t(value);
        // Splitting at the line feed leaves the carriage return on each piece. The list is then
        // searched for a whole element with that carriage return, so "COMPort=4" can't match a
        // longer line that merely starts the same way.
        const QList<QByteArray> lines = settingFileBytes(shared, Moment).split('\n');
        QVERIFY2(lines.contains(line + '\r'), settingFileBytes(shared, Moment).constData());
    }

    // The two lines are the header and Interface, which is written even at its default. The other
    // keys are left out while they hold their defaults.
    void defaultsGiveTwoLines() {
        QCOMPARE(settingFileBytes(defaults(), Moment), Header + "Interface=R\r\n");
        // CRCode is never written: clearing it changes nothing in the file.
        Shared noCR = defaults();
        noCR.Setting.CRCode = FlagClear;
        QCOMPARE(settingFileBytes(noCR, Moment), Header + "Interface=R\r\n");
    }

    void roundTripThroughTheFile() {
        QTemporaryDir dir;
        Shared written = everythingChanged();
        // AppDir decides where the file goes: the temporary folder exists and is writable, so the
        // file is made in it.
        written.State.AppDir = dir.path();
        Write_Setting_File(written);

        const QByteArray bytes = fileBytes(dir.filePath("Vantello.ini"));
        // Write_Setting_File takes no time argument, so the header can only be matched by its
        // form. Latin-1 maps each byte to one character, so the pattern works on the bytes as they
        // are, whatever the paths hold.
        QVERIFY(QRegularExpression("^Vantello  for Orbeka Printers    \\d\\d-\\d\\d-\\d{4}  "
                                   "\\d\\d:\\d\\d:\\d\\d\r\n")
                    .match(QString::fromLatin1(bytes))
                    .hasMatch());
        QVERIFY(bytes.endsWith("FILE= /fw/a b.hex\r\n"));

        // Reading starts from new defaults, so the values compared below must have come from the
        // file and not from the object that was written.
        Shared read = defaults();
        read.State.AppDir = dir.path();
        Read_Setting_File(read);
        QCOMPARE(read.Setting, written.Setting);
        QCOMPARE(read.State.CareerCount, uint8_t(5));
        QCOMPARE(read.State.CareerFile, written.State.CareerFile);
    }

    void roundTripOfEachValue_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");
        // 3 is left out because Interface=U is not read back. LANSendPort 0 is missing below for
        // the same kind of reason: it is written but ignored.
        for (int v : {1, 2, 4})
            QTest::addRow("Interface %d", v) << "Interface" << v;
        for (int v : {1, 2, 3, 4})
            QTest::addRow("COMPort %d", v) << "COMPort" << v;
        for (int v : {1, 2, 3})
            QTest::addRow("LPTPort %d", v) << "LPTPort" << v;
        for (int v : {24, 48, 96, 144, 192, 288, 384, 576, 1152})
            QTest::addRow("COMBaud %d", v) << "COMBaud" << v;
        for (int v : {0, 1, 2})
            QTest::addRow("COMParity %d", v) << "COMParity" << v;
        for (int v : {7, 8})
            QTest::addRow("COMBitLen %d", v) << "COMBitLen" << v;
        // The two ends of the accepted range and the default between them. The default is not
        // written at all, so its row shows that a missing line leads back to the same value.
        for (int v : {1, 9100, 9999})
            QTest::addRow("LANSendPort %d", v) << "LANSendPort" << v;
    }
    void roundTripOfEachValue() {
        QFETCH(QString, field);
        QFETCH(int, value);
        Shared written = defaults();
        InterfaceSetting& s = written.Setting;
        if (field == "Interface")
            s.Interface = uint8_t(value);
        else if (field == "COMPort")
            s.COMPort = uint8_t(value);
        else if (field == "LPTPort")
            s.LPTPort = uint8_t(value);
        else if (field == "COMBaud")
            s.COMBaud = int16_t(value);
        else if (field == "COMParity")
            s.COMParity = uint8_t(value);
        else if (field == "COMBitLen")
            s.COMBitLen = uint8_t(value);
        else
            s.LANSendPort = int16_t(value);
        // The whole Setting is compared, not just the field under test, so a line that disturbed
        // another field would also fail.
        QCOMPARE(readBytes(settingFileBytes(written, Moment)).Setting, written.Setting);
    }

    // Each row: key lines after a valid header, and the field they leave with its value.
    // Rows whose value is the default set another value first, so that acceptance shows.
    void readKeys_data() {
        // The default address comes from the build configuration, so the rows in which an octet
        // stays unchanged take their expected value from there too.
        const int ip1 = BuildConfig::DefaultPrinterIp[0];
        const int ip3 = BuildConfig::DefaultPrinterIp[2];
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("expected");

        QTest::newRow("Interface R")
            << QByteArray("Interface=L\r\nInterface=R") << "Interface" << 1;
        QTest::newRow("Interface serial")
            << QByteArray("Interface=L\r\nInterface=serial") << "Interface" << 1;
        QTest::newRow("Interface p") << QByteArray("Interface=p") << "Interface" << 2;
        QTest::newRow("Interface Parallel") << QByteArray("Interface=Parallel") << "Interface" << 2;
        QTest::newRow("Interface L") << QByteArray("Interface=L") << "Interface" << 4;
        QTest::newRow("Interface lan") << QByteArray("Interface=lan") << "Interface" << 4;
        // The default is 1, so a result of 1 here means the value was ignored. The rows that
        // expect R to be accepted set L first for that reason.
        QTest::newRow("Interface U ignored") << QByteArray("Interface=U") << "Interface" << 1;
        QTest::newRow("Interface USB ignored") << QByteArray("Interface=USB") << "Interface" << 1;
        QTest::newRow("Interface S ignored") << QByteArray("Interface=S") << "Interface" << 1;

        QTest::newRow("COMPort 1") << QByteArray("COMPort=3\r\nCOMPort=1") << "COMPort" << 1;
        QTest::newRow("COMPort 4") << QByteArray("COMPort=4") << "COMPort" << 4;
        QTest::newRow("COMPort 5 ignored") << QByteArray("COMPort=5") << "COMPort" << 1;
        QTest::newRow("COMPort 0 ignored") << QByteArray("COMPort=0") << "COMPort" << 1;
        // 01 and +2 have values within the range but are ignored: the port must be written as the
        // single digit itself.
        QTest::newRow("COMPort 01 ignored") << QByteArray("COMPort=01") << "COMPort" << 1;
        QTest::newRow("COMPort +2 ignored") << QByteArray("COMPort=+2") << "COMPort" << 1;
        QTest::newRow("blanks after =") << QByteArray("COMPort= 2") << "COMPort" << 2;
        // Blanks are dropped around the line and after the equals sign, but one before it stays
        // part of the key, and "COMPort " is not a known key.
        QTest::newRow("blanks before = ignored") << QByteArray("COMPort =2") << "COMPort" << 1;
        QTest::newRow("blanks around the line") << QByteArray("   COMPort=2   ") << "COMPort" << 2;
        QTest::newRow("key in any case") << QByteArray("comport=2") << "COMPort" << 2;
        QTest::newRow("empty value ignored")
            << QByteArray("COMPort=3\r\nCOMPort=  ") << "COMPort" << 3;
        QTest::newRow("no = ignored") << QByteArray("COMPort 2") << "COMPort" << 1;
        // A later line replaces an earlier one only if its value is accepted: 2 is replaced by 4,
        // and the 9 after it changes nothing.
        QTest::newRow("last line wins")
            << QByteArray("COMPort=2\r\nCOMPort=4\r\nCOMPort=9") << "COMPort" << 4;

        QTest::newRow("LPTPort 1") << QByteArray("LPTPort=3\r\nLPTPort=1") << "LPTPort" << 1;
        QTest::newRow("LPTPort 3") << QByteArray("LPTPort=3") << "LPTPort" << 3;
        QTest::newRow("LPTPort 4 ignored") << QByteArray("LPTPort=4") << "LPTPort" << 1;

        QTest::newRow("VirtualLPT ON") << QByteArray("VirtualLPT=ON") << "VirtualLPT" << -1;
        QTest::newRow("VirtualLPT on") << QByteArray("virtuallpt=on") << "VirtualLPT" << -1;
        QTest::newRow("VirtualLPT Y ignored") << QByteArray("VirtualLPT=Y") << "VirtualLPT" << 0;
        // The flag can only be switched on by the file. OFF is ignored like an unknown word, so
        // the ON before it stays in force.
        QTest::newRow("VirtualLPT OFF does not clear")
            << QByteArray("VirtualLPT=ON\r\nVirtualLPT=OFF") << "VirtualLPT" << -1;

        const QList<std::pair<QByteArray, int>> rates = {
            {"2400", 24},   {"4800", 48},   {"9600", 96},   {"14400", 144},  {"19200", 192},
            {"28800", 288}, {"38400", 384}, {"57600", 576}, {"115200", 1152}};
        for (const auto& [rate, code] : rates) {
            QByteArray comma = rate;
            // The comma goes in three digits from the end: 9600 has four characters, so it is
            // inserted at position 1 and gives 9,600; 115200 gives 115,200.
            comma.insert(rate.size() - 3, ',');
            // 19200 is the default: a rate read before it shows that it was accepted.
            const QByteArray before = code == 192 ? "COMBaud=2400\r\n" : "";
            QTest::addRow("COMBaud %s", rate.constData())
                << before + "COMBaud=" + rate << "COMBaud" << code;
            QTest::addRow("COMBaud %s", comma.constData())
                << before + "COMBaud=" + comma << "COMBaud" << code;
        }
        // A rate must match one of the nine exactly, with or without the comma. A point for the
        // comma, a unit or a leading zero is enough to have it ignored, and so is the stored code
        // 96 in place of 9600.
        QTest::newRow("COMBaud 1200 ignored") << QByteArray("COMBaud=1200") << "COMBaud" << 192;
        QTest::newRow("COMBaud 9.600 ignored") << QByteArray("COMBaud=9.600") << "COMBaud" << 192;
        QTest::newRow("COMBaud 9600bps ignored")
            << QByteArray("COMBaud=9600bps") << "COMBaud" << 192;
        QTest::newRow("COMBaud 09600 ignored") << QByteArray("COMBaud=09600") << "COMBaud" << 192;
        QTest::newRow("COMBaud code 96 ignored") << QByteArray("COMBaud=96") << "COMBaud" << 192;

        QTest::newRow("COMParity NONE")
            << QByteArray("COMParity=Odd\r\nCOMParity=NONE") << "COMParity" << 0;
        QTest::newRow("COMParity n")
            << QByteArray("COMParity=Odd\r\nCOMParity=n") << "COMParity" << 0;
        // The trailing blank that the writer puts after Odd is trimmed before the comparison,
        // otherwise the program could not read its own file.
        QTest::newRow("COMParity written Odd ") << QByteArray("COMParity=Odd ") << "COMParity" << 1;
        QTest::newRow("COMParity o") << QByteArray("COMParity=o") << "COMParity" << 1;
        QTest::newRow("COMParity Even") << QByteArray("COMParity=Even") << "COMParity" << 2;
        QTest::newRow("COMParity E") << QByteArray("COMParity=E") << "COMParity" << 2;
        QTest::newRow("COMParity Mark ignored") << QByteArray("COMParity=Mark") << "COMParity" << 0;
        // Only the first letter alone or the full word counts, in either case; a shortened word
        // such as Od is ignored.
        QTest::newRow("COMParity Od ignored") << QByteArray("COMParity=Od") << "COMParity" << 0;

        QTest::newRow("COMBitLen 7") << QByteArray("COMBitLen=7") << "COMBitLen" << 7;
        QTest::newRow("COMBitLen 8")
            << QByteArray("COMBitLen=7\r\nCOMBitLen=8") << "COMBitLen" << 8;
        QTest::newRow("COMBitLen written form") << QByteArray("COMBitLen= 7") << "COMBitLen" << 7;
        QTest::newRow("COMBitLen 6 ignored") << QByteArray("COMBitLen=6") << "COMBitLen" << 8;
        QTest::newRow("COMBitLen 07 ignored") << QByteArray("COMBitLen=07") << "COMBitLen" << 8;

        QTest::newRow("COMResponse ON") << QByteArray("COMResponse=ON") << "COMResponse" << -1;
        // COMResponse takes y as well as ON, while VirtualLPT above takes ON but not Y. Yes in
        // full is ignored.
        QTest::newRow("COMResponse y") << QByteArray("COMResponse=y") << "COMResponse" << -1;
        QTest::newRow("COMResponse Yes ignored")
            << QByteArray("COMResponse=Yes") << "COMResponse" << 0;

        QTest::newRow("LANSendPort 80") << QByteArray("LANSendPort=80") << "LANSendPort" << 80;
        QTest::newRow("LANSendPort written form")
            << QByteArray("LANSendPort= 80") << "LANSendPort" << 80;
        QTest::newRow("LANSendPort 1") << QByteArray("LANSendPort=1") << "LANSendPort" << 1;
        QTest::newRow("LANSendPort 9999")
            << QByteArray("LANSendPort=9999") << "LANSendPort" << 9999;
        // Here the number at the start counts and the rest is dropped, unlike COMPort and COMBaud,
        // where the whole text must match.
        QTest::newRow("LANSendPort 12a") << QByteArray("LANSendPort=12a") << "LANSendPort" << 12;
        // A fraction is rounded to the nearest whole number, with a half going to the even
        // neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding halves up would give 3 in this row.
        QTest::newRow("LANSendPort 2.5 to even")
            << QByteArray("LANSendPort=2.5") << "LANSendPort" << 2;
        QTest::newRow("LANSendPort 3.5 to even")
            << QByteArray("LANSendPort=3.5") << "LANSendPort" << 4;
        QTest::newRow("LANSendPort 0 ignored")
            << QByteArray("LANSendPort=0") << "LANSendPort" << 9100;
        QTest::newRow("LANSendPort 10000 ignored")
            << QByteArray("LANSendPort=10000") << "LANSendPort" << 9100;
        QTest::newRow("LANSendPort -1 ignored")
            << QByteArray("LANSendPort=-1") << "LANSendPort" << 9100;
        // 80 is in range, but the text has five characters and at most four are accepted. The
        // length is thus checked apart from the value.
        QTest::newRow("LANSendPort 00080 too long")
            << QByteArray("LANSendPort=00080") << "LANSendPort" << 9100;
        // Text without a number counts as 0, which is outside 1 to 9999, so the default stays.
        QTest::newRow("LANSendPort text ignored")
            << QByteArray("LANSendPort=http") << "LANSendPort" << 9100;

        QTest::newRow("LANPrnIP1 10") << QByteArray("LANPrnIP1=10") << "LANPrnIP1" << 10;
        QTest::newRow("LANPrnIP3 0") << QByteArray("LANPrnIP3=0") << "LANPrnIP3" << 0;
        QTest::newRow("LANPrnIP3 255") << QByteArray("LANPrnIP3=255") << "LANPrnIP3" << 255;
        QTest::newRow("LANPrnIP4 written form") << QByteArray("lanprnip4= 7") << "LANPrnIP4" << 7;
        QTest::newRow("LANPrnIP2 1.5 to even") << QByteArray("LANPrnIP2=1.5") << "LANPrnIP2" << 2;
        QTest::newRow("LANPrnIP3 256 ignored") << QByteArray("LANPrnIP3=256") << "LANPrnIP3" << ip3;
        // Three characters are the limit for an octet, so 0010 is ignored although 10 would be
        // accepted.
        QTest::newRow("LANPrnIP3 0010 too long")
            << QByteArray("LANPrnIP3=0010") << "LANPrnIP3" << ip3;
        QTest::newRow("LANPrnIP3 -1 ignored") << QByteArray("LANPrnIP3=-1") << "LANPrnIP3" << ip3;
        // Text without a number counts as 0 here too, but 0 is a valid octet, so it is stored
        // instead of being ignored as it is for LANSendPort.
        QTest::newRow("LANPrnIP1 x reads 0") << QByteArray("LANPrnIP1=x") << "LANPrnIP1" << 0;
        QTest::newRow("LANPrnIP5 no such key")
            << QByteArray("LANPrnIP5=7\r\nLANPrnIP=7") << "LANPrnIP1" << ip1;
    }
    void readKeys() {
        QFETCH(QByteArray, lines);
        QFETCH(QString, field);
        QFETCH(int, expected);
        const Shared shared = readBytes(Header + lines + "\r\n");
        QCOMPARE(fieldOf(shared, field), expected);
        // Run for each row, so a value that is ignored or rounded must also leave all other fields
        // within their ranges.
        checkInvariants(shared);
    }

    // The first line must begin with the eight letters of the program name, in any case, and what
    // follows them doesn't matter. If it does not, none of the file is read.
    void headerTest_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        QTest::newRow("written header") << Header + "COMPort=2\r\n" << true;
        QTest::newRow("just the word") << QByteArray("VANTELLO\r\nCOMPort=2\r\n") << true;
        QTest::newRow("word in lower case, more after")
            << QByteArray("vantellox\r\nCOMPort=2\r\n") << true;
        QTest::newRow("seven characters") << QByteArray("Vantell\r\nCOMPort=2\r\n") << false;
        QTest::newRow("empty first line") << QByteArray("\r\nCOMPort=2\r\n") << false;
        QTest::newRow("leading blank") << QByteArray(" Vantello\r\nCOMPort=2\r\n") << false;
        QTest::newRow("another program") << QByteArray("[Settings]\r\nCOMPort=2\r\n") << false;
        // The key line stands twice on purpose. A reader that merely dropped the first line would
        // still take COMPort from the second, and the row would fail.
        QTest::newRow("missing header") << QByteArray("COMPort=2\r\nCOMPort=2\r\n") << false;
    }
    void headerTest() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        QCOMPARE(readBytes(bytes).Setting.COMPort, uint8_t(read ? 2 : 1));
    }

    void nothingToReadLeavesDefaults_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("header only") << Header;
        // Cuts off the CR LF, so the file ends within its first line.
        QTest::newRow("header without line end") << Header.chopped(2);
    }
    void nothingToReadLeavesDefaults() {
        QFETCH(QByteArray, bytes);
        // State is compared as well as Setting, so a file entry or count that appeared from
        // nowhere would be noticed too.
        const Shared expected = defaults();
        const Shared shared = readBytes(bytes);
        QCOMPARE(shared.Setting, expected.Setting);
        QCOMPARE(shared.State, expected.State);
    }

    void missingFileLeavesDefaults() {
        QTemporaryDir dir;
        Shared shared = defaults();
        shared.State.AppDir = dir.path();
        Read_Setting_File(shared);
        Shared expected = defaults();
        // The expected state needs the same AppDir, because the states are compared as a whole.
        expected.State.AppDir = dir.path();
        QCOMPARE(shared.Setting, expected.Setting);
        QCOMPARE(shared.State, expected.State);
    }

    void lineEnds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CR LF") << QByteArray("Vantello\r\nCOMPort=2\r\nLPTPort=3\r\n");
        QTest::newRow("LF written by hand") << QByteArray("Vantello\nCOMPort=2\nLPTPort=3\n");
        QTest::newRow("mixed") << QByteArray("Vantello\r\nCOMPort=2\nLPTPort=3\r\n");
        QTest::newRow("last line without end") << QByteArray("Vantello\r\nCOMPort=2\r\nLPTPort=3");
    }
    void lineEnds() {
        QFETCH(QByteArray, bytes);
        const Shared shared = readBytes(bytes);
        QCOMPARE(shared.Setting.COMPort, uint8_t(2));
        QCOMPARE(shared.Setting.LPTPort, uint8_t(3));
    }

    // The value must be an absolute path of at least nine characters that ends in .hex in any
    // case. The spelling of an accepted path is kept as it stands in the file.
    void fileRule_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("stored"); // "" when the value is ignored
        // /abc.hex has 1 + 3 + 4 = 8 characters, one too few; the next row has one letter more and
        // is accepted.
        QTest::newRow("8 characters") << QByteArray("/abc.hex") << "";
        QTest::newRow("9 characters") << QByteArray("/abcd.hex") << "/abcd.hex";
        QTest::newRow("upper-case extension kept") << QByteArray("/fw/ab.HEX") << "/fw/ab.HEX";
        QTest::newRow("mixed-case extension") << QByteArray("/fw/ab.HeX") << "/fw/ab.HeX";
        QTest::newRow("not .hex") << QByteArray("/fw/new.mot") << "";
        QTest::newRow(".hex not at the end") << QByteArray("/fw/new.hex.bak") << "";
        QTest::newRow("relative path") << QByteArray("fw/new.hex") << "";
        QTest::newRow("drive letter path") << QByteArray("C:\\fw\\new.hex") << "";
        QTest::newRow("network path") << QByteArray("\\\\server\\fw\\new.hex") << "";
        QTest::newRow("blanks around") << QByteArray("   /fw/new.hex  ") << "/fw/new.hex";
        QTest::newRow("blank inside") << QByteArray("/fw/a b.hex") << "/fw/a b.hex";
        // The line is divided at its first equals sign only, so later ones belong to the path.
        QTest::newRow("= inside") << QByteArray("/fw/a=b.hex") << "/fw/a=b.hex";
        QTest::newRow("file system encoding")
            << QByteArray("/srv/\xd1\x84\xd0\xb8\xd1\x80\xd0\xbc\xd0\xb0/b.hex")
            << QString::fromUtf8("/srv/фирма/b.hex");
    }
    void fileRule() {
        QFETCH(QByteArray, value);
        QFETCH(QString, stored);
        const Shared shared = readBytes(Header + "FILE=" + value + "\r\n");
        QCOMPARE(shared.State.CareerCount, uint8_t(stored.isEmpty() ? 0 : 1));
        // Checked for ignored values too: the first entry must then still be empty, so a rejected
        // path can't be left behind in a slot that the count does not cover.
        QCOMPARE(shared.State.CareerFile[0], stored);
    }

    // Of seven lines six are acceptable. bad.txt takes up no slot, the repeated one.hex takes a
    // second one, and six.hex comes when all five are in use. The list keeps the order of the
    // file.
    void sixFileLinesKeepTheFirstFive() {
        const Shared shared = readBytes(Header + "FILE= /fw/one.hex\r\n"
                                                 "file=/fw/two.hex\r\n"
                                                 "FILE= /fw/one.hex\r\n"
                                                 "FILE= /fw/bad.txt\r\n"
                                                 "FILE= /fw/four.hex\r\n"
                                                 "FILE= /fw/five.hex\r\n"
                                                 "FILE= /fw/six.hex\r\n");
        QCOMPARE(shared.State.CareerCount, uint8_t(5));
        const std::array<QString, 5> expected = {"/fw/one.hex", "/fw/two.hex", "/fw/one.hex",
                                                 "/fw/four.hex", "/fw/five.hex"};
        QCOMPARE(shared.State.CareerFile, expected);
    }

    // Reading goes as far as the text still looks like a plain decimal number, and blanks are
    // skipped wherever they stand, so "1 2" gives 12 and "- 5" gives -5. The first character that
    // doesn't fit ends the number; if no digit came before it, the result is 0.
    void numericValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("digits") << "9100" << 9100.0;
        QTest::newRow("trailing letters") << "12a" << 12.0;
        QTest::newRow("leading blanks") << "  12" << 12.0;
        QTest::newRow("blanks inside") << "1 2" << 12.0;
        QTest::newRow("minus") << "-5" << -5.0;
        QTest::newRow("plus") << "+5" << 5.0;
        QTest::newRow("blank after sign") << "- 5" << -5.0;
        QTest::newRow("fraction") << "2.5" << 2.5;
        QTest::newRow("fraction only") << ".5" << 0.5;
        QTest::newRow("negative fraction") << "-.5" << -0.5;
        QTest::newRow("point at the end") << "5." << 5.0;
        QTest::newRow("second point ends") << "1.2.3" << 1.2;
        QTest::newRow("exponent not read") << "1e3" << 1.0;
        QTest::newRow("radix prefix not read") << "&H10" << 0.0;
        QTest::newRow("0x not read") << "0x10" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("sign only") << "-" << 0.0;
        QTest::newRow("point only") << "." << 0.0;
        // Only one sign is accepted, so the second one ends the number before any digit was seen.
        QTest::newRow("two signs") << "+-5" << 0.0;
        QTest::newRow("NUL ends") << QString("12") + QChar(0) + "3" << 12.0;
        QTest::newRow("leading zeros") << "0007" << 7.0;
        // The value is far below the smallest double and becomes 0. The next two rows go the other
        // way: 400 nines exceed the largest double, about 1.8e308, and give infinity with the sign
        // of the text.
        QTest::newRow("long fraction") << "0." + QString(500, '0') + "1" << 0.0;
        QTest::newRow("too large") << QString(400, '9') << HUGE_VAL;
        QTest::newRow("too small") << "-" + QString(400, '9') << -HUGE_VAL;
    }
    void numericValue() {
        QFETCH(QString, text);
        QFETCH(double, value);
        // The leading :: is needed because this slot has the same name as the function it tests
        // and would hide it.
        QCOMPARE(::numericValue(text), value);
    }

    void badInputNeverCrashes_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The seed is fixed, so each run gets the same bytes and a failure can be repeated.
        QRandomGenerator random(20260307);
        QByteArray noise(256 * 1024, Qt::Uninitialized);
        for (char& c : noise)
            c = char(random.bounded(256));
        QTest::newRow("random bytes") << noise;
        QTest::newRow("random bytes after a header") << Header + noise;
        // A lambda called on the spot builds the row. Known keys with random values get past the
        // header and key checks, so it is the handling of values that is put to the test.
        QTest::newRow("random key lines") << [&] {
            QByteArray out = Header;
            const QList<QByteArray> keys = {"Interface",   "COMPort",   "LPTPort",   "VirtualLPT",
                                            "COMBaud",     "COMParity", "COMBitLen", "COMResponse",
                                            "LANSendPort", "LANPrnIP2", "FILE"};
            for (int i = 0; i < 20000; ++i) {
                // Values have 0 to 7 characters with codes from 32 to 127, as the upper bound is
                // exclusive. They hold no CR or LF, so each one stays on its own line.
                QByteArray value(random.bounded(8), Qt::Uninitialized);
                for (char& c : value)
                    c = char(random.bounded(32, 128));
                out += keys[random.bounded(keys.size())] + "=" + value + "\r\n";
            }
            return out;
        }();
        QTest::newRow("NUL bytes") << Header + QByteArray(1000, '\0') +
                                          bytesOf("\r\nCOMPort=2\0\r\n\0\0=\0\r\nFILE=/\0.hex");
    }
    void badInputNeverCrashes() {
        QFETCH(QByteArray, bytes);
        // No particular values are expected. The test passes if the reader returns and leaves the
        // fields within their ranges.
        checkInvariants(readBytes(bytes));
    }

    // A NUL is an ordinary character that makes a text differ: LPT\0Port is not a known key, and 7
    // followed by NUL is not 7, so COMBitLen keeps 8. The LPTPort line at the end shows that
    // reading goes on after such lines.
    void readsWhatItCanAroundNulBytes() {
        const Shared shared =
            readBytes(Header + bytesOf("\0\0\0\r\nCOMPort=2\r\nLPT\0Port=3\r\nCOMBitLen=7\0\r\n"
                                       "LPTPort=2\r\n"));
        QCOMPARE(shared.Setting.COMPort, uint8_t(2));
        QCOMPARE(shared.Setting.LPTPort, uint8_t(2));
        QCOMPARE(shared.Setting.COMBitLen, uint8_t(8));
    }

    void tenMegabyteFile() {
        QTemporaryDir dir;
        QByteArray bytes = Header;
        bytes.reserve(10 * 1024 * 1024 + 100);
        // 1022 letters and CR LF make lines of 1024 bytes, repeated until 5 MB are reached.
        const QByteArray junk = QByteArray(1022, 'x') + "\r\n";
        while (bytes.size() < 5 * 1024 * 1024)
            bytes += junk;
        bytes += QByteArray(5 * 1024 * 1024, 'y'); // one 5 MB line
        bytes += "\r\nCOMPort=4\r\nFILE= /fw/after.hex\r\n";
        writeBytes(dir.filePath("Vantello.ini"), bytes);

        Shared shared = defaults();
        shared.State.AppDir = dir.path();
        Read_Setting_File(shared);
        // Both keys stand behind the junk and the huge line, so they are found only if the reader
        // gets through all of it and finds the next line start correctly.
        QCOMPARE(shared.Setting.COMPort, uint8_t(4));
        QCOMPARE(shared.State.CareerFile[0], QString("/fw/after.hex"));
    }

    void fileLineOf100000Characters() {
        // One slash, 99995 letters and the four characters of .hex make exactly 100000. The second
        // FILE line shows that the long one was taken whole and did not spill into the next.
        const QString path = "/" + QString(100000 - 5, 'a') + ".hex";
        const Shared shared =
            readBytes(Header + "FILE= " + path.toLatin1() + "\r\nFILE= /fw/next.hex\r\n");
        QCOMPARE(shared.State.CareerCount, uint8_t(2));
        QCOMPARE(shared.State.CareerFile[0].size(), 100000);
        QCOMPARE(shared.State.CareerFile[1], QString("/fw/next.hex"));
        // Written back as it was read.
        QCOMPARE(readBytes(settingFileBytes(shared, Moment)).State, shared.State);
    }

    void fileLocation() {
        QTemporaryDir dir;
        QCOMPARE(settingFilePath(dir.path()), dir.filePath("Vantello.ini"));
        // The folder gone was not created, and a missing program folder leads to the configuration
        // folder.
        QCOMPARE(settingFilePath(dir.filePath("gone")), configFile());
        // A folder without its owner's write bit, for root too.
        setMode(dir.path(), 0555);
        QCOMPARE(settingFilePath(dir.path()), configFile());
        // Writable again before the loop, which has to create folders inside it.
        setMode(dir.path(), 0755);
        // An installed program's folder, writable (by root) or not.
        QCOMPARE(settingFilePath("/usr/bin"), configFile());
        // A folder named usr elsewhere is no install.
        for (const QString folder : {"usr/local/bin", "usrlocal/bin", "usr"}) {
            QVERIFY(QDir(dir.path()).mkpath(folder));
            QCOMPARE(settingFilePath(dir.filePath(folder)), dir.filePath(folder + "/Vantello.ini"));
        }
    }

    // The first start after an install: the configuration folder has no file yet, so the one
    // shipped beside the program is read; what the run changes goes to the configuration folder.
    void shippedSettingsAreReadUntilTheConfigurationFolderHasAFile() {
        QTemporaryDir dir;
        const QString shipped = dir.filePath("Vantello.ini");
        const QByteArray shippedBytes = Header + "Interface=L\r\nCOMPort=3\r\n";
        writeBytes(shipped, shippedBytes);
        // The folder is locked only after the shipped file has been written into it. From here on
        // it no longer qualifies for writing, which sends Write_Setting_File to the configuration
        // folder.
        setMode(dir.path(), 0555);
        // Another test or an earlier run may have left a file there, and it would be read in place
        // of the shipped one.
        QFile::remove(configFile());

        Shared first = defaults();
        first.State.AppDir = dir.path();
        Read_Setting_File(first);
        QCOMPARE(first.Setting.Interface, uint8_t(InterfaceLan));
        QCOMPARE(first.Setting.COMPort, uint8_t(3));

        first.Setting.COMPort = 2;
        Write_Setting_File(first);
        QCOMPARE(fileBytes(shipped), shippedBytes);
        // Started from defaults again, so Interface and COMPort must both come from the new file.
        // COMPort 2 shows that it now goes before the shipped one, and LAN shows that settings
        // taken over from the shipped file were written along with the change.
        Shared second = defaults();
        second.State.AppDir = dir.path();
        Read_Setting_File(second);
        QCOMPARE(second.Setting.Interface, uint8_t(InterfaceLan));
        QCOMPARE(second.Setting.COMPort, uint8_t(2));

        // The file would otherwise be read by other tests that fall back to this folder. The write
        // bit is given back so that QTemporaryDir can delete the content when not run as root.
        QFile::remove(configFile());
        setMode(dir.path(), 0755);
    }

    // A file that is not a settings file keeps its bytes in Vantello.ini.bak before it is
    // replaced; a settings file or an empty one is replaced without a backup. A link stays a
    // link, and its target takes the new settings.
    void aForeignFileIsKeptBeforeItIsReplaced_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<bool>("keptAside");
        QByteArray random(4096, 0);
        QRandomGenerator generator(11);
        for (char& c : random)
            c = char(generator.bounded(256));
        // The name is there, but the bracket before it means the line does not begin with it, so
        // the file counts as foreign.
        QTest::newRow("wrong header") << QByteArray("[Vantello]\r\nCOMPort=2\r\n") << false << true;
        QTest::newRow("random bytes") << random << false << true;
        QTest::newRow("link to some other file")
            << QByteArray("export PATH=$HOME/bin:$PATH\n") << true << true;
        QTest::newRow("link to a settings file") << Header + "COMPort=2\r\n" << true << false;
        QTest::newRow("settings file") << Header + "COMPort=2\r\n" << false << false;
        QTest::newRow("header in lower case") << QByteArray("vantello\n") << false << false;
        QTest::newRow("empty file") << QByteArray() << false << false;
    }
    void aForeignFileIsKeptBeforeItIsReplaced() {
        QFETCH(QByteArray, before);
        QFETCH(bool, throughLink);
        QFETCH(bool, keptAside);
        QTemporaryDir dir;
        const QString path = dir.filePath("Vantello.ini");
        const QString target = throughLink ? dir.filePath("dotfiles/vantello") : path;
        // Made before the write, because opening a file does not create its folder. Rows without a
        // link simply leave it empty.
        QDir(dir.path()).mkpath("dotfiles");
        writeBytes(target, before);
        if (throughLink)
            QVERIFY(QFile::link(target, path));

        QVERIFY(writeSettingFileTo(path, everythingChanged(), Moment));

        const QByteArray after = settingFileBytes(everythingChanged(), Moment);
        // Read from the target and not through the link, so that a link replaced by a new file
        // would be noticed.
        QCOMPARE(fileBytes(target), after);
        QCOMPARE(QFileInfo(path).isSymLink(), throughLink);
        // The backup stands beside the name the writer was given, not beside the target of a link.
        QCOMPARE(QFileInfo::exists(path + ".bak"), keptAside);
        if (!keptAside)
            return;
        QCOMPARE(fileBytes(path + ".bak"), before);
        // Written again, the file is a settings file: the backup stays as it is.
        QVERIFY(writeSettingFileTo(path, defaults(), Moment));
        QCOMPARE(fileBytes(path + ".bak"), before);
    }

    // A backup is never overwritten: a foreign file that it does not hold stays in place.
    void anExistingBackupIsNeverOverwritten_data() {
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<bool>("replaced");
        // Replacing the file would lose the notes, since the backup holds something else; the
        // write is refused and both files stay. In the next row the backup already has the same
        // bytes, so nothing is lost and the write goes ahead.
        QTest::newRow("backup of another file") << QByteArray("older notes\n") << false;
        QTest::newRow("backup of this file") << QByteArray("my notes\n") << true;
    }
    void anExistingBackupIsNeverOverwritten() {
        QFETCH(QByteArray, backup);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString path = dir.filePath("Vantello.ini");
        writeBytes(path, "my notes\n");
        writeBytes(path + ".bak", backup);

        QCOMPARE(writeSettingFileTo(path, defaults(), Moment), replaced);
        QCOMPARE(fileBytes(path + ".bak"), backup);
        QCOMPARE(fileBytes(path),
                 replaced ? settingFileBytes(defaults(), Moment) : QByteArray("my notes\n"));
    }

    // A file without its owner's write bit keeps its settings, also for root (as these tests
    // run in CI), whether it is named directly or through a link.
    void aReadOnlyFileStaysLocked_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("0444") << 0444 << false;
        QTest::newRow("0400") << 0400 << false;
        // It is the owner's write bit alone that counts; the group's does not unlock the file.
        QTest::newRow("owner read-only, group may write") << 0464 << false;
        QTest::newRow("0444 through a link") << 0444 << true;
    }
    void aReadOnlyFileStaysLocked() {
        QFETCH(int, mode);
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        const QString path = dir.filePath("Vantello.ini");
        const QString target = throughLink ? dir.filePath("locked.ini") : path;
        // A valid header makes this a settings file, so the refusal can only come from its mode
        // and not from the rules for foreign files.
        const QByteArray locked = Header + "COMPort=4\r\n";
        writeBytes(target, locked);
        setMode(target, mode);
        if (throughLink)
            QVERIFY(QFile::link(target, path));

        QVERIFY(!writeSettingFileTo(path, everythingChanged(), Moment));
        QCOMPARE(fileBytes(target), locked);
        QCOMPARE(modeOf(target), mode);
        // The folder must hold nothing new, neither a backup nor a temporary file. Through a link
        // there are two entries, the link and its target.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(),
                 throughLink ? 2 : 1);
    }

    void aRewriteKeepsTheMode_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
        QTest::newRow("0664") << 0664;
        QTest::newRow("0666") << 0666;
    }
    void aRewriteKeepsTheMode() {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = dir.filePath("Vantello.ini");
        writeBytes(path, Header);
        setMode(path, mode);
        // With this mask a newly created file could have at most 0644, so the rows 0664 and 0666
        // pass only if the writer sets the old mode itself.
        const mode_t umaskBefore = ::umask(022);
        // The result is kept and checked later, because a failing QVERIFY would return at once and
        // leave the changed mask in force for the whole process and the tests after this one.
        const bool written = writeSettingFileTo(path, everythingChanged(), Moment);
        ::umask(umaskBefore);
        QVERIFY(written);
        QCOMPARE(fileBytes(path), settingFileBytes(everythingChanged(), Moment));
        QCOMPARE(modeOf(path), mode);
    }

    void rootKeepsTheOwnersFile() {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        QTemporaryDir dir;
        const QString path = dir.filePath("Vantello.ini");
        writeBytes(path, Header);
        // User and group differ from root's and from each other, so an owner that was lost or a
        // pair that was swapped would show.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 4321, 4322), 0);
        QVERIFY(writeSettingFileTo(path, everythingChanged(), Moment));
        QCOMPARE(fileBytes(path), settingFileBytes(everythingChanged(), Moment));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(4321));
        QCOMPARE(st.st_gid, gid_t(4322));
    }

    void unwritableProgramFolderUsesTheConfigurationFolder() {
        const QString config = configFile();
        QFile::remove(config);
        Shared written = defaults();
        // This path does not exist, so writing and reading must both choose the configuration
        // folder by themselves; the tests never pass them that path.
        written.State.AppDir = "/nonexistent/vantello/bin";
        written.Setting.COMPort = 3;
        Write_Setting_File(written);
        // Only one line is looked for, because the header holds the current time.
        QVERIFY(fileBytes(config).contains("COMPort=3\r\n"));

        Shared read = defaults();
        read.State.AppDir = written.State.AppDir;
        Read_Setting_File(read);
        QCOMPARE(read.Setting.COMPort, uint8_t(3));
        QFile::remove(config);
    }

    // A real process writes the file with the real writer and is ended by a signal in the
    // middle of the write (its file-size limit): the previous file must survive byte for byte.
    void writeInterruptedByAKillLeavesThePreviousFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Vantello.ini");
        QVERIFY(writeSettingFileTo(path, everythingChanged(), Moment));
        const QByteArray before = fileBytes(path);

        QProcess helper;
        // The helper has to be another process, as the signal would otherwise end the tests
        // themselves.
        helper.start(helperPath(), {path, "kill"});
        QVERIFY2(helper.waitForFinished(30000), qPrintable(helper.errorString()));
        // It died inside the write: it had begun it and never came back from it.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        // The helper would print more once the write returned, as the next test shows for a failed
        // one. Output that stops after the first word places its end inside the write.
        QCOMPARE(helper.readAllStandardOutput(), QByteArray("writing\n"));

        QCOMPARE(fileBytes(path), before);

        // Beyond equal bytes, the old file must still be readable as settings.
        Shared read = defaults();
        readSettingFileFrom(path, read);
        QCOMPARE(read.Setting, everythingChanged().Setting);
    }

    // The same write failing as on a full disk: reported, nothing left behind, old file kept.
    void failedWriteLeavesThePreviousFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Vantello.ini");
        QVERIFY(writeSettingFileTo(path, everythingChanged(), Moment));
        const QByteArray before = fileBytes(path);

        QProcess helper;
        helper.start(helperPath(), {path, "full"});
        QVERIFY2(helper.waitForFinished(30000), qPrintable(helper.errorString()));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        // Exit code 1 and the word failed show that the writer returned and reported the error, in
        // contrast to the crash in the test above.
        QCOMPARE(helper.exitCode(), 1);
        QCOMPARE(helper.readAllStandardOutput(), QByteArray("writing\nfailed\n"));

        QCOMPARE(fileBytes(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Vantello.ini"});
    }
};

// Creates a QCoreApplication, which helperPath needs for applicationDirPath, without requiring a
// display. The .moc file has to be included after it because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
