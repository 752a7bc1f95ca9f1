#include "platform/DeviceNames.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {
// The override variable's value, or the fallback when it is unset or empty.
QString overridden(const QString& variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable.toLatin1().constData());
    return value.isEmpty() ? fallback : value;
}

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

// The number of the kernel's parport whose base-addr file starts with this base, or -1 when
// none does. The lp driver names its device on parportK lpK.
int parportWithBase(uint16_t base, const QString& procDir) {
    const QDir dir(procDir);
    const QStringList entries = dir.entryList({QStringLiteral("parport*")}, QDir::Dirs, QDir::Name);
    static const QRegularExpression name(QStringLiteral("^parport(\\d+)$"));
    for (const QString& entry : entries) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch())
            continue;
        QFile file(dir.filePath(entry + QStringLiteral("/base-addr")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        if (!fields.isEmpty() && fields.first().toUInt() == base)
            return m.captured(1).toInt();
    }
    return -1;
}

uint16_t baseOfPort(int lptPort) {
    static constexpr std::array<uint16_t, 3> Bases{0x378, 0x278, 0x3BC};
    return Bases[static_cast<size_t>(lptPort - 1)];
}
} // namespace

QString serialDevicePath(int comPort) {
    if (comPort < 1 || comPort > 4)
        return {};
    return overridden(QStringLiteral("VANTELLO_COM%1").arg(comPort),
                      QStringLiteral("/dev/ttyS%1").arg(comPort - 1));
}

QString parallelDevicePath(const QString& deviceName, const QString& procDir) {
    static const QRegularExpression name(QStringLiteral("^LPT([1-3]):$"));
    const QRegularExpressionMatch m = name.match(deviceName);
    if (!m.hasMatch())
        return {};
    const int port = m.captured(1).toInt();
    const int listed = parportWithBase(baseOfPort(port), procDir);
    return overridden(QStringLiteral("VANTELLO_LPT%1").arg(port),
                      QStringLiteral("/dev/lp%1").arg(listed >= 0 ? listed : port - 1));
}

QString parportDevicePath(uint16_t base, const QString& procDir) {
    const int port = parallelPortOfBase(base);
    if (port == 0)
        return {};
    const QString named = overridden(QStringLiteral("VANTELLO_PARPORT%1").arg(port), {});
    if (!named.isEmpty())
        return named;
    const int listed = parportWithBase(base, procDir);
    return QStringLiteral("/dev/parport%1").arg(listed >= 0 ? listed : port - 1);
}

DeviceMap DeviceMap::fromEnvironment(const QString& procDir) {
    DeviceMap map;
    for (int n = 1; n <= 4; ++n)
        map.setSerial(n, serialDevicePath(n));
    for (int n = 1; n <= 3; ++n) {
        map.setLpt(n, parallelDevicePath(QStringLiteral("LPT%1:").arg(n), procDir));
        map.setParport(n, parportDevicePath(baseOfPort(n), procDir));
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
