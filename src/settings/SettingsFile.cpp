#include "settings/SettingsFile.h"

#include "BuildConfig.h"
#include "core/Numbers.h"
#include "settings/InterfaceSummary.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString FileName = QStringLiteral("Vantello.ini");

bool isDefaultPrinterIp(const std::array<int16_t, 4>& ip) {
    for (int i = 0; i < 4; ++i)
        if (ip[i] != BuildConfig::DefaultPrinterIp[i])
            return false;
    return true;
}

// A career path as the FILE rule accepts it: an absolute path to a .hex file.
bool isCareerPath(const QString& path) {
    return path.toUpper().endsWith(QStringLiteral(".HEX")) && path.size() > 8 &&
           path.startsWith(u'/');
}

void applyKey(const QString& key, const QString& value, Shared& shared) {
    InterfaceSetting& s = shared.Setting;
    RunState& r = shared.State;
    const QString upper = value.toUpper();

    if (key == u"INTERFACE") {
        if (upper == u"R" || upper == u"SERIAL")
            s.Interface = InterfaceSerial;
        else if (upper == u"P" || upper == u"PARALLEL")
            s.Interface = InterfaceParallel;
        else if (upper == u"L" || upper == u"LAN")
            s.Interface = InterfaceLan;
    } else if (key == u"COMPORT") {
        if (value.size() == 1 && value.at(0) >= u'1' && value.at(0) <= u'4')
            s.COMPort = uint8_t(value.at(0).unicode() - '0');
    } else if (key == u"LPTPORT") {
        if (value.size() == 1 && value.at(0) >= u'1' && value.at(0) <= u'3')
            s.LPTPort = uint8_t(value.at(0).unicode() - '0');
    } else if (key == u"VIRTUALLPT") {
        if (upper == u"ON")
            s.VirtualLPT = FlagSet;
    } else if (key == u"COMPARITY") {
        if (upper == u"NONE" || upper == u"N")
            s.COMParity = 0;
        else if (upper == u"ODD" || upper == u"O")
            s.COMParity = 1;
        else if (upper == u"EVEN" || upper == u"E")
            s.COMParity = 2;
    } else if (key == u"COMBAUD") {
        if (const std::optional<int16_t> code = baudCodeOf(value))
            s.COMBaud = *code;
    } else if (key == u"COMBITLEN") {
        if (value == u"7" || value == u"8")
            s.COMBitLen = uint8_t(value.at(0).unicode() - '0');
    } else if (key == u"COMRESPONSE") {
        if (upper == u"Y" || upper == u"ON")
            s.COMResponse = FlagSet;
    } else if (key == u"FILE") {
        // Bytes become characters one to one; a path takes back the file system's encoding,
        // so that every file name the dialog can return survives the round trip.
        const QString path = QFile::decodeName(value.toLatin1());
        if (isCareerPath(path) && r.CareerCount < CareerSize) {
            ++r.CareerCount;
            r.CareerFile[r.CareerCount - 1] = path;
        }
    } else if (key == u"LANSENDPORT") {
        if (value.size() <= 4) {
            const double n = numericValue(value);
            if (n > 0 && n < 10000)
                s.LANSendPort = int16_t(roundHalfEven(n));
        }
    } else if (key.size() == 9 && key.startsWith(u"LANPRNIP") && key.at(8) >= u'1' &&
               key.at(8) <= u'4') {
        if (value.size() <= 3) {
            const double n = numericValue(value);
            if (n >= 0 && n < 256)
                s.LANPrnIP[key.at(8).unicode() - '1'] = int16_t(roundHalfEven(n));
        }
    }
}

void applyLine(const QString& line, Shared& shared) {
    // An "=" at position 1 or 2 leaves no room for a key.
    if (line.indexOf(u'=') < 2)
        return;
    const QString trimmed = trimBlanks(line);
    const qsizetype eq = trimmed.indexOf(u'=');
    // Blanks before the "=" stay in the key, which then matches none.
    const QString key = trimmed.left(eq).toUpper();
    const QString value = trimBlanks(trimmed.mid(eq + 1));
    if (value.isEmpty())
        return;
    applyKey(key, value, shared);
}

// The next line without its end: CR LF, or a lone LF written by hand.
bool readLine(QIODevice& in, QString& line) {
    if (in.atEnd())
        return false;
    QByteArray bytes = in.readLine();
    if (bytes.isEmpty())
        return false; // a read error ends the reading
    if (bytes.endsWith('\n'))
        bytes.chop(bytes.endsWith("\r\n") ? 2 : 1);
    line = QString::fromLatin1(bytes);
    return true;
}

// The header test: the first line, padded with blanks to 8 characters, begins with
// "VANTELLO" in any letter case.
bool readHeader(QIODevice& in) {
    QString text;
    return readLine(in, text) && text.leftJustified(8).left(8).toUpper() == u"VANTELLO";
}

QByteArray line(const QString& text) {
    return text.toLatin1() + "\r\n";
}

// Whether a file or folder may be written: the system must allow it and its owner's write bit
// must be set, so that one made read-only stays read-only for root as well.
bool mayWrite(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && (st.st_mode & S_IWUSR) != 0 &&
           ::access(native.constData(), W_OK) == 0;
}

// Gives a file being written the mode of the one it replaces, and for root also its owner, so
// that a rewrite never opens up a private file or takes a file away from its user.
bool takeOver(QFileDevice& file, const struct stat& old) {
    if (::fchmod(file.handle(), old.st_mode & 07777) != 0)
        return false;
    return ::geteuid() != 0 || ::fchown(file.handle(), old.st_uid, old.st_gid) == 0;
}

bool saveAs(const QString& path, const QByteArray& bytes, const struct stat* old) {
    QSaveFile file(path);
    // Unbuffered: QSaveFile::commit() ignores an error of its own final flush (Qt 6.4) and
    // would put a cut-off file in place; written directly, a failed write cancels the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if ((old && !takeOver(file, *old)) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Before a file that is not a settings file is replaced, its bytes are kept once as
// "Vantello.ini.bak" beside it. A backup already there is never overwritten: unless it holds
// these same bytes, the file is left as it is. False when the file must not be replaced.
bool keepForeignFile(const QString& path, const struct stat& old) {
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = current.readAll();
    if (current.error() != QFileDevice::NoError)
        return false;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    if (bytes.isEmpty() || readHeader(in))
        return true;
    QFile backup(path + QStringLiteral(".bak"));
    if (backup.exists())
        return backup.open(QIODevice::ReadOnly) && backup.readAll() == bytes;
    return saveAs(backup.fileName(), bytes, &old);
}

// Whether the folder lies under /usr (/usr/bin, /usr/local/bin): an installed program never
// writes its own folder, root included, whatever the folder's mode. A folder merely named usr
// elsewhere (~/usr/bin) is a program the user unpacked, which keeps its settings beside it.
bool installedUnderUsr(const QString& folder) {
    return QFileInfo(folder).canonicalFilePath().startsWith(QStringLiteral("/usr/"));
}

} // namespace

QString settingFilePath(const QString& appDir) {
    if (QFileInfo(appDir).isDir() && mayWrite(appDir) && !installedUnderUsr(appDir))
        return QDir(appDir).filePath(FileName);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(FileName);
}

void Read_Setting_File(Shared& shared) {
    const QString path = settingFilePath(shared.State.AppDir);
    // Until the configuration folder holds a file, the one beside the program is read: the
    // first start after an install keeps the settings shipped with it.
    readSettingFileFrom(
        QFileInfo::exists(path) ? path : QDir(shared.State.AppDir).filePath(FileName), shared);
}

void readSettingFileFrom(const QString& path, Shared& shared) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    readSettingsRecord(file, shared);
}

void readSettingsRecord(QIODevice& in, Shared& shared) {
    if (!readHeader(in))
        return;
    QString text;
    while (readLine(in, text))
        applyLine(text, shared);
}

void Write_Setting_File(const Shared& shared) {
    writeSettingFileTo(settingFilePath(shared.State.AppDir), shared, QDateTime::currentDateTime());
}

bool writeSettingFileTo(const QString& path, const Shared& shared, const QDateTime& now) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    struct stat old {};
    if (::stat(QFile::encodeName(path).constData(), &old) != 0)
        return saveAs(path, settingFileBytes(shared, now), nullptr);
    if (!mayWrite(path) || !keepForeignFile(path, old))
        return false;
    return saveAs(path, settingFileBytes(shared, now), &old);
}

QByteArray settingFileBytes(const Shared& shared, const QDateTime& now) {
    const InterfaceSetting& s = shared.Setting;
    const RunState& r = shared.State;
    QByteArray out;
    out += line(QStringLiteral("Vantello  for Orbeka Printers    ") + now.toString(u"MM-dd-yyyy") +
                QStringLiteral("  ") + now.toString(u"HH:mm:ss"));
    out += line(QStringLiteral("Interface=") + QStringLiteral("RPUL").mid(s.Interface - 1, 1));
    if (s.COMPort != 1)
        out += line(QStringLiteral("COMPort=") + QString::number(s.COMPort, 16).toUpper());
    if (s.LPTPort != 1)
        out += line(QStringLiteral("LPTPort=") + QString::number(s.LPTPort, 16).toUpper());
    if (isSet(s.VirtualLPT))
        out += line(QStringLiteral("VirtualLPT=ON"));
    if (s.COMBaud != 192)
        out += line(QStringLiteral("COMBaud=") + signedText(s.COMBaud) + QStringLiteral("00"));
    if (s.COMParity != 0)
        out += line(QStringLiteral("COMParity=") +
                    QStringLiteral("Odd Even").mid(s.COMParity * 4 - 4, 4));
    if (s.COMBitLen != 8)
        out += line(QStringLiteral("COMBitLen=") + signedText(s.COMBitLen));
    if (isSet(s.COMResponse))
        out += line(QStringLiteral("COMResponse=ON"));
    if (s.LANSendPort != 9100)
        out += line(QStringLiteral("LANSendPort=") + signedText(s.LANSendPort));
    if (!isDefaultPrinterIp(s.LANPrnIP))
        for (int i = 0; i < 4; ++i)
            out += line(QStringLiteral("LANPrnIP%1=").arg(i + 1) + signedText(s.LANPrnIP[i]));
    for (int i = 0; i < r.CareerCount; ++i)
        out += "FILE= " + QFile::encodeName(r.CareerFile[i]) + "\r\n";
    return out;
}
