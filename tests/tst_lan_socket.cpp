// The LAN link on the real QTcpSocket against loopback listeners, on the real clock and event
// loop (so each open really waits its 2000 ms): a printer that takes payloads and then hangs
// up, a refused connection, and a connection that never completes and is given up by the close.
// A printer that stops reading, and a stamp image sent into a full input buffer, run on the
// fake clock over a time-lapse of the real event loop.
#include "FakeClock.h"
#include "FakeLoadView.h"
#include "FakeMessages.h"
#include "TimeLapsePump.h"
#include "commands/SerialNumber.h"
#include "core/HexPayload.h"
#include "core/LinkCore.h"
#include "platform/QtEventPump.h"
#include "platform/QtTcpSocketService.h"
#include "platform/SteadyClock.h"
#include "transports/NetworkTransport.h"

#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// LANSendPort holds 0..9999, so listeners take a free port in that range.
bool listenInRange(QTcpServer& server) {
    for (quint16 port = 9100; port < 10000; ++port)
        if (server.listen(QHostAddress::LocalHost, port))
            return true;
    return false;
}

struct RealTime {
    SteadyClock clock;
    QtEventPump pump{};
    Pacer pacer{clock, pump};
};

struct TimeLapse {
    FakeClock clock;
    TimeLapsePump pump{clock};
    Pacer pacer{clock, pump};
    int ms() const { return qRound((clock.now() - origin) * 1000); }
    double origin = clock.now();
};

template <class Time = RealTime> struct LanSocketRig : Time {
    explicit LanSocketRig(quint16 port) {
        Init_Setting(shared);
        shared.Setting.Interface = InterfaceLan;
        shared.Setting.LANPrnIP = {127, 0, 0, 1};
        shared.Setting.LANSendPort = static_cast<int16_t>(port);
        link.setTransport(InterfaceLan, &lan);
        messages.clock = [this] { return this->clock.seconds(); };
    }
    ~LanSocketRig() { link.Close_Port(); }

    Shared shared;
    FakeMessages messages;
    QtTcpSocketService socket;
    NetworkTransport lan{shared, this->pacer, socket, messages};
    LinkCore link{shared, messages};
};

// A raw IPv4 socket bound to a free loopback port from 9100 to 9999, not yet listening.
struct RawListener {
    RawListener() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (port = 9100; port < 10000; ++port) {
            address.sin_port = htons(port);
            if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                return;
        }
        port = 0;
    }
    ~RawListener() { ::close(listener); }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int listener = -1;
    quint16 port = 0;
    sockaddr_in address{};
};

// A printer that accepts the connection and never reads, with an input buffer of 4 KiB.
struct SilentPrinter : RawListener {
    SilentPrinter() {
        const int inputBuffer = 4096;
        ready =
            port != 0 &&
            ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &inputBuffer, sizeof inputBuffer) == 0 &&
            ::listen(listener, 1) == 0;
    }
    bool ready = false;
};

// Appends what the printer's end of a connection holds now, without waiting.
void readAvailable(int peer, QByteArray& received) {
    char chunk[65536];
    ssize_t n;
    while ((n = ::recv(peer, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
        received.append(chunk, n);
}

// Appends the rest until the connection ends, or breaks (a reset).
void readToEnd(int peer, QByteArray& received) {
    char chunk[65536];
    ssize_t n;
    while ((n = ::recv(peer, chunk, sizeof chunk, 0)) > 0)
        received.append(chunk, n);
}

// The link opened to a printer that never reads.
struct SilentLink {
    SilentPrinter printer;
    LanSocketRig<TimeLapse> rig{printer.port};
    bool opened = printer.ready && rig.link.Open_Port();
};

// A listener with a backlog of 0 whose one queue slot is taken by a connection nobody
// accepts: the kernel drops every further SYN, so a connect stays pending.
struct FullListener : RawListener {
    FullListener() {
        if (port == 0 || ::listen(listener, 0) != 0)
            return;
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ready = ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~FullListener() { ::close(filler); }
    // From now on the port refuses: the next SYN a pending connect retransmits is answered
    // with a reset.
    void goAway() {
        ::close(filler);
        ::close(listener);
        filler = listener = -1;
    }
    int filler = -1;
    bool ready = false;
};
// Whether this machine has a TCP connect to the loopback port still waiting for its handshake
// (state SYN_SENT in /proc/net/tcp).
bool connectPendingTo(quint16 port) {
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/net/tcp");
    const QByteArray remote = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2].endsWith(remote) && fields[3] == "02")
            return true;
    }
    return false;
}
} // namespace

class TestLanSocket : public QObject {
    Q_OBJECT
private slots:
    void aPrinterThatTakesPayloadsThenHangsUp() {
        QTcpServer printer;
        QVERIFY(listenInRange(printer));
        LanSocketRig rig(printer.serverPort());
        QVERIFY(rig.link.Open_Port());
        QVERIFY(printer.hasPendingConnections());
        QTcpSocket* peer = printer.nextPendingConnection();

        rig.link.sendDispatch(decodePairs("1B5A0D0A"));
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QTRY_COMPARE(peer->bytesAvailable(), qint64(4));
        QCOMPARE(peer->readAll(), QByteArray("\x1b\x5a\x0d\x0a"));

        // It hangs up between two lines; the next wait delivers the error.
        peer->close();
        rig.pacer.Wait_Time(100);
        QCOMPARE(
            rig.messages.texts(),
            QStringList{"LAN Port ERROR!!  Number= 1\r\nThe remote host closed the connection"});
        QCOMPARE(rig.messages.shown[0].title, QString("LAN Port Error!"));
        QCOMPARE(rig.messages.shown[0].icon, MessageIcon::None);
        QVERIFY(isSet(rig.shared.State.ErrFlag));

        rig.shared.State.ErrFlag = FlagClear;
        rig.link.sendDispatch(decodePairs("41"));
        QVERIFY(isSet(rig.shared.State.ErrFlag)); // no longer connected
        QCOMPARE(rig.messages.shown.size(), 1);
    }

    void aRefusedConnectionIsShownDuringTheOpen() {
        quint16 port = 0;
        {
            QTcpServer gone;
            QVERIFY(listenInRange(gone));
            port = gone.serverPort();
        }
        LanSocketRig rig(port);
        const double start = rig.clock.seconds();
        QVERIFY(rig.link.Open_Port());
        QVERIFY(rig.clock.seconds() - start >= 2.0);
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.messages.texts(),
                 QStringList{"LAN Port ERROR!!  Number= 0\r\nConnection refused"});
        QVERIFY(rig.messages.shown[0].at - start < 2.0);

        rig.link.sendDispatch(decodePairs("1B5A"));
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.messages.shown.size(), 1);
    }

    void aConnectionThatNeverCompletes() {
        FullListener printer;
        QVERIFY(printer.ready);
        LanSocketRig rig(printer.port);
        QVERIFY(rig.link.Open_Port());
        QVERIFY(!rig.socket.isConnected());
        QVERIFY(rig.messages.shown.isEmpty());

        rig.link.sendDispatch(decodePairs("1B5A"));
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QVERIFY(connectPendingTo(printer.port));

        rig.shared.State.ErrFlag = FlagClear;
        rig.link.Close_Port(); // while still connecting
        QVERIFY(!rig.socket.isConnected());
        QVERIFY(!connectPendingTo(printer.port));

        // The attempt is over: when the port later refuses, no error reaches the window.
        printer.goAway();
        rig.pacer.Wait_Time(2500);
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
    }

    // 600 lines of 80 bytes take 6 s at 10 ms each: longer than the no-progress limit.
    void aPrinterThatReadsTakesEveryByte() {
        QTcpServer printer;
        QVERIFY(listenInRange(printer));
        LanSocketRig<TimeLapse> rig(printer.serverPort());
        QVERIFY(rig.link.Open_Port());
        QTcpSocket* peer = printer.nextPendingConnection();
        QVERIFY(peer);

        const QByteArray line = QByteArray(78, 'S') + "\r\n";
        const int start = rig.ms();
        for (int i = 0; i < 600; ++i)
            rig.link.sendDispatch(line);
        rig.link.drainPort();

        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QCOMPARE(rig.socket.unsentBytes(), 0);
        QVERIFY(rig.ms() - start < 6000 + 10);
        QTRY_COMPARE(peer->bytesAvailable(), 600 * 80);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // The printer's input buffer fills and stays full: what it never takes stays unsent, and
    // the wait for the last byte fails once it has taken nothing for 60 s. On loopback a full
    // receiver still announces a little room now and then, which the sender's zero-window
    // probes, timed in real time, fill: a few hundred bytes creep on, and the busier the
    // machine, the later on the fake clock. So when the limit falls depends on the load; this
    // row judges what does not: the wait fails, the printer holds no more than its buffer, the
    // rest stays unsent. When the lines themselves fail is judged on the fake socket.
    void aPrinterThatStopsReadingFailsTheLink() {
        SilentLink silent;
        QVERIFY(silent.opened);
        auto& rig = silent.rig;

        // 1000 lines in 10 s: far more than the buffer holds, far within the limit.
        const QByteArray line = QByteArray(78, 'S') + "\r\n";
        for (int i = 0; i < 1000; ++i)
            rig.link.sendDispatch(line);
        QVERIFY(!isSet(rig.shared.State.ErrFlag));

        const int drainStart = rig.ms();
        rig.link.drainPort();
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        QVERIFY(rig.ms() - drainStart >= 50000); // 60 s from the last progress, 10 s of lines ago
        const qint64 unsent = rig.socket.unsentBytes();
        QVERIFY2(80 * 1000 - unsent < 64 * 1024, qPrintable(QString::number(80 * 1000 - unsent)));
        QCOMPARE(rig.link.confirmedBytes(), 80 * 1000 - unsent);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // The printer's input buffer is full when the stamp image is sent, and it reads again 5 s
    // later, after the stage's 3000 ms wait: the stage waits until the image is taken before
    // the link closes, so the image arrives whole and counts as stamped.
    void aStampImageSentIntoAFullBufferArrivesWhole() {
        SilentLink silent;
        QVERIFY(silent.opened);
        auto& rig = silent.rig;
        const int peer = ::accept(silent.printer.listener, nullptr, nullptr);
        QVERIFY(peer >= 0);
        const auto closePeer = qScopeGuard([peer] { ::close(peer); });

        // What the printer has not read yet: far more than its input buffer holds.
        const QByteArray backlog(256 * 1024, 'L');
        rig.link.sendDispatch(backlog);
        QVERIFY(rig.socket.unsentBytes() > 200 * 1024);

        FakeLoadView view(&rig.clock);
        view.loadOnlySerialNo = true;
        view.serialNo = "03X0001";
        view.origin = rig.clock.now();
        QByteArray received;
        std::unique_ptr<QSocketNotifier> reading;
        rig.clock.after(5000, [&] {
            reading = std::make_unique<QSocketNotifier>(peer, QSocketNotifier::Read);
            connect(reading.get(), &QSocketNotifier::activated,
                    [&] { readAvailable(peer, received); });
        });
        SerialNumberStage stage(rig.pacer, rig.link, view, &view);
        stage.Load_Serial_No(view.serialNo, view.loadOnlySerialNo);
        rig.link.Close_Port();
        readToEnd(peer, received);

        QCOMPARE(received.size(), backlog.size() + 73);
        QCOMPARE(received.mid(backlog.size()),
                 QByteArray("S00E000052202020202020204D4F54CF\nS20B0FFFD0303358303030319A\n"
                            "S804050000F6\n"));
        QVERIFY(received.startsWith(backlog));
        QVERIFY2(view.events.filter("stamped=03X0001@").size() == 1,
                 qPrintable(view.events.join(", ")));
        QVERIFY(!isSet(rig.shared.State.ErrFlag));
        QVERIFY(rig.messages.shown.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLanSocket)
#include "tst_lan_socket.moc"
