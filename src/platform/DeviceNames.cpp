#include "platform/DeviceNames.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace {
// Port number n of count ports as an index, or -1.
int indexOf(int n, int count) {
    return n >= 1 && n <= count ? n - 1 : -1;
}

int parallelPortOfBase(uint16_t base) {
    switch (base) {
    case 0x378:
        return 1;
    case 0x278:
        return 2;
    case 0x3BC:
        return 3;
    default:
        return 0;
    }
}

// The kernel's parports that list a base address, by number: parportK, whose base-addr file
// starts with its base. The lp driver names its device on parportK lpK.
QMap<int, uint> listedParports(const QString& procDir) {
    const QDir dir(procDir);
    const QStringList entries = dir.entryList({QStringLiteral("parport*")}, QDir::Dirs, QDir::Name);
    static const QRegularExpression name(QStringLiteral("^parport(\\d+)$"));
    QMap<int, uint> out;
    for (const QString& entry : entries) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch())
            continue;
        QFile file(dir.filePath(entry + QStringLiteral("/base-addr")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        if (!fields.isEmpty() && !fields.first().isEmpty())
            out.insert(m.captured(1).toInt(), fields.first().toUInt());
    }
    return out;
}

uint16_t baseOfPort(int lptPort) {
    static constexpr std::array<uint16_t, 3> Bases{0x378, 0x278, 0x3BC};
    return Bases[static_cast<size_t>(lptPort - 1)];
}
} // namespace

DeviceMap DeviceMap::fromEnvironment(const QString& procDir) {
    // VANTELLO_<kind><n> where set and not empty, else the fallback.
    const auto device = [](const char* kind, int n, const QString& fallback) {
        const QByteArray variable = QByteArray("VANTELLO_") + kind + QByteArray::number(n);
        const QString named = qEnvironmentVariable(variable.constData());
        return named.isEmpty() ? fallback : named;
    };
    DeviceMap map;
    for (int n = 1; n <= 4; ++n)
        map.setSerial(n, device("COM", n, QStringLiteral("/dev/ttyS%1").arg(n - 1)));
    const QMap<int, uint> listed = listedParports(procDir);
    for (int n = 1; n <= 3; ++n) {
        // The kernel's port at this base; else the one of this port's number, unless the kernel
        // lists that one at another base: it is another port's, and this port has none.
        const int kernelPort = listed.key(baseOfPort(n), listed.contains(n - 1) ? -1 : n - 1);
        const auto path = [kernelPort](const char* node) {
            return kernelPort < 0 ? QString()
                                  : QStringLiteral("/dev/%1%2").arg(node).arg(kernelPort);
        };
        map.setLpt(n, device("LPT", n, path("lp")));
        map.setParport(n, device("PARPORT", n, path("parport")));
    }
    return map;
}

QString DeviceMap::serialPath(int comPort) const {
    const int i = indexOf(comPort, 4);
    return i < 0 ? QString() : serial_[i];
}

QString DeviceMap::lptPath(const QString& deviceName) const {
    static const QRegularExpression name(QStringLiteral("^LPT([1-3]):$"));
    const QRegularExpressionMatch m = name.match(deviceName);
    return m.hasMatch() ? lpt_[m.captured(1).toInt() - 1] : QString();
}

QString DeviceMap::parportPath(uint16_t base) const {
    const int i = indexOf(parallelPortOfBase(base), 3);
    return i < 0 ? QString() : parport_[i];
}

void DeviceMap::setSerial(int comPort, const QString& path) {
    if (const int i = indexOf(comPort, 4); i >= 0)
        serial_[i] = path;
}

void DeviceMap::setLpt(int lptPort, const QString& path) {
    if (const int i = indexOf(lptPort, 3); i >= 0)
        lpt_[i] = path;
}

void DeviceMap::setParport(int lptPort, const QString& path) {
    if (const int i = indexOf(lptPort, 3); i >= 0)
        parport_[i] = path;
}
