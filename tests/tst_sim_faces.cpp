// The simulated printer's faces over real devices: the TCP server on loopback sockets and the
// parallel device file on a real FIFO, with the misbehaviours each can show.
#include "PrinterWire.h"
#include "platform/QtTcpSocketService.h"
#include "sim/FifoFace.h"
#include "sim/PrinterModel.h"
#include "sim/TcpFace.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Lets a data column hold a whole Misbehaviour, which addColumn and QFETCH rely on further down.
// The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Misbehaviour)

namespace {
// False for a missing path as well as for another kind of file, since stat then fails. stat
// follows symbolic links, so a link to a FIFO counts as one.
bool isFifo(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// One writer of the device file, as the program opens it for one operation.
void writeDevice(const QString& path, const QByteArray& bytes) {
    // Opening a FIFO for writing normally blocks until a reader has it open, so the face must be
    // open before this helper is called. QFile closes the device when the helper returns, and that
    // close is what ends the link.
    QFile writer(path);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // The file is unbuffered, so this count is what the FIFO itself took and not what QFile stored
    // for later.
    QCOMPARE(writer.write(bytes), bytes.size());
}

void connectClient(QTcpSocket& client, quint16 port) {
    client.connectToHost(QHostAddress::LocalHost, port);
    // The kernel completes a loopback connection to a listening socket before the server accepts
    // it, so no event of the face has to be handled first. A failed check marks the test as failed
    // but returns only from this helper.
    QVERIFY(client.waitForConnected(5000));
}

// Rows shared by the TCP and the FIFO busy tests, which both send 100 bytes. A busyAfter of -1
// sets no limit, so the first row shows neverReady alone; with 30 the printer takes 30 bytes and
// 70 stay unread.
void addBusyRows() {
    QTest::addColumn<bool>("neverReady");
    QTest::addColumn<qint64>("busyAfter");
    QTest::addColumn<qint64>("taken");
    QTest::newRow("never ready") << true << qint64(-1) << qint64(0);
    QTest::newRow("busy after 30 bytes") << false << qint64(30) << qint64(30);
}
} // namespace

// Each test builds its own model and opens a face on it, and a misbehaviour is given to the model
// before the face opens. The checks wait with QTRY_COMPARE, which runs the event loop until the
// bytes have had their effect. Where the point is that nothing more arrives, a fixed wait and a
// second check follow.
class TestSimFaces : public QObject {
    Q_OBJECT
private slots:
    void tcpLoadReachesThePrinter_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << "127.0.0.1";
        QTest::newRow("IPv6") << "::1";
    }
    void tcpLoadReachesThePrinter() {
        QFETCH(QString, address);
        PrinterModel model(Access);
        TcpFace face(model);
        // Port 0 leaves the choice of port to the face, which must then pick one inside the range
        // checked below.
        QVERIFY2(face.start(QHostAddress(address), 0), qPrintable(face.errorString()));
        // A port that the program's settings file can name.
        QVERIFY(face.port() >= 1024 && face.port() <= 9999);

        QTcpSocket client;
        client.connectToHost(QHostAddress(address), face.port());
        QVERIFY(client.waitForConnected(5000));
        client.write(EnterFlash + StampImage);
        client.write(frame("DB") + BitImagePrintout);
        // 42 bytes for the two flash frames, 73 for the stamp, 21 for the DB frame and 20 for its
        // printout make 156. Waiting for the total before disconnecting keeps the checks below
        // from seeing a half-read load.
        QTRY_COMPARE(model.report().bytesReceived, 42 + 73 + 21 + 20);
        client.disconnectFromHost();

        PrinterReport report = model.report();
        QCOMPARE(report.frames, (QStringList{"CR", "LP", "DB"}));
        QCOMPARE(report.serialNumber(), QString("03X0001"));
        QCOMPARE(report.printouts.size(), 1);
        QCOMPARE(report.printouts[0].bytes, BitImagePrintout);

        // The closed connection ended the printout: a new one's text is not part of it.
        QTcpSocket next;
        next.connectToHost(QHostAddress(address), face.port());
        QVERIFY(next.waitForConnected(5000));
        next.write("later");
        // The five bytes of "later" come outside flash mode and outside a printout, so they count
        // as stray. Were the printout still open, they would join it and strayBytes would stay 0.
        QTRY_COMPARE(model.report().strayBytes, 5);
        QCOMPARE(model.report().printouts[0].bytes, BitImagePrintout);
    }

    void tcpServesOneConnectionAtATime() {
        PrinterModel model(Access);
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        QTcpSocket first, second;
        connectClient(first, face.port());
        connectClient(second, face.port());
        // The waiting client writes first, so a face that read both connections would let DB into
        // the report before its turn.
        second.write(frame("DB"));
        first.write(frame("CR"));
        QTRY_COMPARE(model.report().frames, QStringList{"CR"});
        // The check above passes as soon as CR stands alone; this wait gives a wrongly read DB
        // time to show up.
        QTest::qWait(100);
        QCOMPARE(model.report().frames, QStringList{"CR"});
        first.disconnectFromHost();
        QTRY_COMPARE(model.report().frames, (QStringList{"CR", "DB"}));
    }

    void tcpListensOnlyOnLoopback_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("any IPv4") << "0.0.0.0"
                                  << "0.0.0.0 is not a loopback address";
        QTest::newRow("any IPv6") << "::"
                                  << ":: is not a loopback address";
        QTest::newRow("another machine") << "192.0.2.7"
                                         << "192.0.2.7 is not a loopback address";
    }
    void tcpListensOnlyOnLoopback() {
        QFETCH(QString, address);
        QFETCH(QString, error);
        PrinterModel model(Access);
        TcpFace face(model);
        // A refused start leaves port() at 0 and names the rejected address in the error text.
        QVERIFY(!face.start(QHostAddress(address), 0));
        QCOMPARE(face.errorString(), error);
        QCOMPARE(face.port(), quint16(0));
    }

    void tcpPortInUse() {
        PrinterModel model(Access);
        TcpFace first(model), second(model);
        QVERIFY(first.start(QHostAddress::LocalHost, 0));
        QVERIFY(!second.start(QHostAddress::LocalHost, first.port()));
        QVERIFY(!second.errorString().isEmpty());
    }

    void tcpDropsAfterLines_data() {
        QTest::addColumn<bool>("lineByLine");
        QTest::newRow("all in one write") << false;
        QTest::newRow("line by line") << true;
    }
    void tcpDropsAfterLines() {
        QFETCH(bool, lineByLine);
        PrinterModel model(Access);
        Misbehaviour m;
        m.dropAfterLines = 2;
        model.setMisbehaviour(m);
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        QSignalSpy disconnected(&client, &QTcpSocket::disconnected);
        connectClient(client, face.port());
        client.write(EnterFlash);
        if (lineByLine) {
            // split removes the line feeds, so each is put back when its line is written. The
            // connection must still stand before each of the two lines, which shows that neither
            // the command frames nor the first line alone triggers the drop.
            for (const QByteArray& line : StampImage.split('\n').mid(0, 2)) {
                QTest::qWait(50);
                QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
                client.write(line + '\n');
            }
        } else {
            client.write(StampImage);
        }
        QTRY_COMPARE(disconnected.size(), 1);

        const PrinterReport report = model.report();
        // The single write also carries the third line of 13 bytes, yet the count stops at 102,
        // right after the second line end. Input past the limit is left out even when it arrives
        // together with the lines before it.
        QCOMPARE(report.bytesReceived, 42 + 33 + 27);
        QCOMPARE(report.recordsAccepted, 2);
        QCOMPARE(report.recordsRefused, 0);
        QCOMPARE(report.serialNumber(), QString("03X0001"));
    }

    void tcpRefusesConnections() {
        PrinterModel model(Access);
        Misbehaviour m;
        m.refuseConnections = true;
        model.setMisbehaviour(m);
        TcpFace face(model);
        // Starting succeeds and yields a port even though clients are turned away, so the refusal
        // shows at the client and not here.
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        QVERIFY(face.port() >= 1024 && face.port() <= 9999);
        QTcpSocket client;
        QSignalSpy errors(&client, &QAbstractSocket::errorOccurred);
        client.connectToHost(QHostAddress::LocalHost, face.port());
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(client.error(), QAbstractSocket::ConnectionRefusedError);
        // The port is held, so no one else takes it meanwhile.
        TcpFace other(model);
        // Both faces share the model, so clearing the misbehaviour leaves the occupied port as the
        // reason for the second start to fail.
        model.setMisbehaviour({});
        QVERIFY(!other.start(QHostAddress::LocalHost, face.port()));
    }

    // A printer that stops reading holds the sender back after a few KiB, as a real one does
    // with its small input buffer: the rest stays unsent on the sender's side.
    void tcpPrinterThatStopsReadingHoldsTheSenderBack_data() {
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<qint64>("taken");
        QTest::newRow("accepts and never reads")
            << Misbehaviour{.acceptNeverRead = true} << qint64(0);
        QTest::newRow("never ready") << Misbehaviour{.neverReady = true} << qint64(0);
        QTest::newRow("busy after 1000 bytes")
            << Misbehaviour{.busyAfterBytes = 1000} << qint64(1000);
    }
    void tcpPrinterThatStopsReadingHoldsTheSenderBack() {
        QFETCH(Misbehaviour, misbehaviour);
        QFETCH(qint64, taken);
        PrinterModel model(Access);
        model.setMisbehaviour(misbehaviour);
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        QtTcpSocketService client;
        client.connectTo("127.0.0.1", face.port());
        QTRY_VERIFY(client.isConnected());

        // 4 MiB is far more than the 32 KiB allowed to leave the client, so a face that kept
        // reading into a buffer of its own would be noticed.
        const qint64 sent = 4 * 1024 * 1024;
        QVERIFY(client.send(QByteArray(sent, 'S')));
        QTest::qWait(300);
        QCOMPARE(model.report().bytesReceived, taken);
        QVERIFY(client.isConnected());
        const qint64 unsent = client.unsentBytes();
        // The difference is what has left the client's own buffer, whether the model took it or it
        // still lies in between. In the 1000-byte row the model has 1000 of it, and the whole must
        // stay below 32768.
        QVERIFY2(sent - unsent < 32 * 1024, qPrintable(QString::number(sent - unsent)));
    }

    void tcpStopsReadingWhenBusy_data() { addBusyRows(); }
    void tcpStopsReadingWhenBusy() {
        QFETCH(bool, neverReady);
        QFETCH(qint64, busyAfter);
        QFETCH(qint64, taken);
        PrinterModel model(Access);
        Misbehaviour m;
        m.neverReady = neverReady;
        m.busyAfterBytes = busyAfter;
        model.setMisbehaviour(m);
        TcpFace face(model);
        QVERIFY(face.start(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        connectClient(client, face.port());
        client.write(QByteArray(100, 'x'));
        QTRY_COMPARE(model.report().bytesReceived, taken);
        // In the never-ready row the check above holds at once, because 0 is also the starting
        // count. The wait and the repeated check are what catch bytes read too late or past the
        // limit.
        QTest::qWait(200);
        QCOMPARE(model.report().bytesReceived, taken);
        QVERIFY(!model.ready());
    }

    void fifoFeedsThePrinter() {
        QTemporaryDir dir;
        const QString path = dir.filePath("lpt1");
        PrinterModel model(Access);
        FifoFace face(model);
        // The path does not exist yet: opening the face makes the FIFO, and closing it at the end
        // removes it again.
        QVERIFY2(face.open(path), qPrintable(face.errorString()));
        QVERIFY(isFifo(path));

        writeDevice(path, EnterFlash + StampImage);
        QTRY_COMPARE(model.report().serialNumber(), QString("03X0001"));
        // Each writer is one link: the printout ends when its writer closes the device.
        writeDevice(path, frame("DB") + BitImagePrintout);
        // A FIFO gives its reader an end of file only when it is empty and no writer has it open.
        // Waiting for each load before the next writer opens keeps two writers from running
        // together into one stream.
        QTRY_COMPARE(model.report().bytesReceived, 42 + 73 + 41);
        writeDevice(path, "later");
        QTRY_COMPARE(model.report().strayBytes, 5);
        const PrinterReport report = model.report();
        QCOMPARE(report.frames, (QStringList{"CR", "LP", "DB"}));
        QCOMPARE(report.printouts.size(), 1);
        QCOMPARE(report.printouts[0].bytes, BitImagePrintout);

        face.close();
        QVERIFY(!QFile::exists(path));
    }

    void fifoMadeByOthersIsKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("lpt1");
        // The FIFO exists before the face opens, so the face uses it but does not own it, and
        // close must leave it in place.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        PrinterModel model(Access);
        FifoFace face(model);
        QVERIFY(face.open(path));
        writeDevice(path, frame("EU"));
        QTRY_COMPARE(model.report().nvUserClears, 1);
        face.close();
        QVERIFY(isFifo(path));
    }

    void fifoRefusesOtherFiles() {
        QTemporaryDir dir;
        const QString file = dir.filePath("firmware.hex");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("S9030000FC\r\n");
        }
        PrinterModel model(Access);
        FifoFace face(model);
        QVERIFY(!face.open(file));
        QCOMPARE(face.errorString(), file + " is not a FIFO");
        QVERIFY(!face.open(dir.path()));
        QCOMPARE(face.errorString(), dir.path() + " is not a FIFO");
        // The parent directory is missing, so the FIFO cannot be made and the system's own message
        // follows the path.
        const QString nowhere = dir.filePath("missing/lpt1");
        QVERIFY(!face.open(nowhere));
        QCOMPARE(face.errorString(), nowhere + ": No such file or directory");

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A refused open must not truncate or write to the file it was pointed at.
        QCOMPARE(f.readAll(), QByteArray("S9030000FC\r\n"));
    }

    void fifoStopsReadingWhenBusy_data() { addBusyRows(); }
    void fifoStopsReadingWhenBusy() {
        QFETCH(bool, neverReady);
        QFETCH(qint64, busyAfter);
        QFETCH(qint64, taken);
        QTemporaryDir dir;
        const QString path = dir.filePath("lpt1");
        PrinterModel model(Access);
        Misbehaviour m;
        m.neverReady = neverReady;
        m.busyAfterBytes = busyAfter;
        model.setMisbehaviour(m);
        FifoFace face(model);
        QVERIFY(face.open(path));
        // The 100 bytes fit in the FIFO's buffer, so the writer finishes and closes even when the
        // face reads 30 of them or none.
        writeDevice(path, QByteArray(100, 'x'));
        QTRY_COMPARE(model.report().bytesReceived, taken);
        QTest::qWait(200);
        QCOMPARE(model.report().bytesReceived, taken);
    }
};

// The sockets and the waits need an event loop, which this macro provides through a
// QCoreApplication without any GUI.
QTEST_GUILESS_MAIN(TestSimFaces)
#include "tst_sim_faces.moc"
