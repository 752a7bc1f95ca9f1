// The parallel link on the real Linux services: device mode through LpDeviceFile into a FIFO
// or a file named by VANTELLO_LPT1, and register mode through ppdev on a port that cannot be
// opened or claimed (no parallel port here), which reads status 0.
#include "FakeClock.h"
#include "FakeEventPump.h"
#include "FakeMessages.h"
#include "core/HexPayload.h"
#include "core/LinkCore.h"
#include "platform/LpDeviceFile.h"
#include "platform/PpdevPortIo.h"
#include "transports/ParallelTransport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct DeviceRig {
    explicit DeviceRig(int writeLimitMs = 10000) : device(devices, writeLimitMs) {
        Init_Setting(shared);
        shared.Setting.Interface = InterfaceParallel;
        shared.Setting.LPTBase = lptBase(1);
        shared.Setting.VirtualLPT = FlagSet;
        link.setTransport(InterfaceParallel, &parallel);
    }

    FakeClock clock;
    FakeEventPump pump{clock};
    Pacer pacer{clock, pump};
    Shared shared;
    FakeMessages messages;
    // Read from the VANTELLO_* variables each test sets first, as the window's main reads them.
    DeviceMap devices = DeviceMap::fromEnvironment();
    PpdevPortIo io{devices};
    LpDeviceFile device;
    ParallelTransport parallel{shared, pacer, io, device};
    LinkCore link{shared, messages};
};

// A FIFO standing for the printer port, with the printer's (reading) end open.
struct Fifo {
    explicit Fifo(const QString& path) : path(path) {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
            reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    }
    ~Fifo() {
        if (reader >= 0)
            ::close(reader);
    }
    QByteArray drain() const {
        QByteArray out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            out.append(buffer, n);
        return out;
    }
    QString path;
    int reader = -1;
};

const QString OpenFailed = "Failed the port open or communication.  Code=";
} // namespace

class TestParallelDevice : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void cleanup() {
        qunsetenv("VANTELLO_LPT1");
        qunsetenv("VANTELLO_PARPORT1");
    }

    void bytesReachTheDevice_data() {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("FIFO") << true << "1B5A000D0A" << QByteArray("\x1b\x5a\x00\x0d\x0a", 5);
        QTest::newRow("FIFO, odd length drops the last digit")
            << true << "1B5A0" << QByteArray("\x1b\x5a");
        QTest::newRow("plain file") << false << "41FF" << QByteArray("\x41\xff");
    }
    void bytesReachTheDevice() {
        QFETCH(bool, fifo);
        QFETCH(QString, payload);
        QFETCH(QByteArray, bytes);
        const QString path = dir_.filePath(QTest::currentDataTag());
        Fifo printer(fifo ? path : QString());
        if (fifo)
            QVERIFY(printer.reader >= 0);
        else
            QVERIFY(QFile(path).open(QIODevice::WriteOnly | QIODevice::Truncate));
        qputenv("VANTELLO_LPT1", path.toLocal8Bit());
        DeviceRig rig;

        QVERIFY(rig.link.Open_Port());
        rig.link.sendDispatch(decodePairs(payload));
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        rig.link.Close_Port();
        QVERIFY(!rig.device.isOpen());

        if (fifo) {
            QCOMPARE(printer.drain(), bytes);
        } else {
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), bytes);
        }
    }

    void deviceThatCannotBeOpenedGivesCode00_data() {
        QTest::addColumn<bool>("fifoWithoutReader");
        QTest::newRow("no such device") << false;
        QTest::newRow("FIFO nobody reads from") << true;
    }
    void deviceThatCannotBeOpenedGivesCode00() {
        QFETCH(bool, fifoWithoutReader);
        const QString path = dir_.filePath(QStringLiteral("closed-%1").arg(fifoWithoutReader));
        if (fifoWithoutReader)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        qputenv("VANTELLO_LPT1", path.toLocal8Bit());
        DeviceRig rig;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!rig.link.Open_Port());
        QVERIFY(timer.elapsed() < 1000); // never waits for a reader
        QCOMPARE(rig.messages.texts(), QStringList{OpenFailed + "00"});
        QVERIFY(!rig.device.isOpen());
    }

    void aWriteThatCannotCompleteFailsWithinTheLimit() {
        // A printer that stops taking bytes: the FIFO fills and nobody reads.
        const QString path = dir_.filePath("stuck");
        Fifo printer(path);
        QVERIFY(printer.reader >= 0);
        const int capacity = ::fcntl(printer.reader, F_SETPIPE_SZ, 4096);
        QVERIFY(capacity > 0);
        qputenv("VANTELLO_LPT1", path.toLocal8Bit());
        DeviceRig rig(300);
        QVERIFY(rig.link.Open_Port());

        QElapsedTimer timer;
        timer.start();
        rig.link.sendDispatch(QByteArray(capacity + 10, 'A'));
        const qint64 elapsed = timer.elapsed();

        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QVERIFY2(elapsed >= 290 && elapsed < 3000, qPrintable(QString::number(elapsed)));
        QCOMPARE(printer.drain().size(), capacity); // the rest of the payload was dropped
    }

    void portAccessThatCannotBeHadReadsZero_data() {
        QTest::addColumn<QString>("device");
        QTest::newRow("no such parport") << "absent";
        QTest::newRow("not a parport: open works, claim fails") << "file";
    }
    void portAccessThatCannotBeHadReadsZero() {
        QFETCH(QString, device);
        const QString path = dir_.filePath("parport-" + device);
        if (device == "file")
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        qputenv("VANTELLO_PARPORT1", path.toLocal8Bit());
        DeviceRig rig;
        rig.shared.Setting.VirtualLPT = FlagClear;
        rig.io.shutdown(); // never initialised: harmless

        QVERIFY(!rig.link.Open_Port());
        QCOMPARE(rig.messages.texts(), QStringList{OpenFailed + "00"});
        QCOMPARE(rig.shared.State.LastStatus, 0);
        rig.parallel.LPTPrint(decodePairs("41"));
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        rig.link.Close_Port();
        rig.io.shutdown(); // start-up's last step, after the close
    }
};

QTEST_GUILESS_MAIN(TestParallelDevice)
#include "tst_parallel_device.moc"
