// The LAN link on the real QTcpSocket against loopback listeners, on the real clock and event
// loop (so each open really waits its 2000 ms): a printer that takes payloads and then hangs
// up, a refused connection, and a connection that never completes.
#include "FakeMessages.h"
#include "core/LinkCore.h"
#include "platform/QtEventPump.h"
#include "platform/QtTcpSocketService.h"
#include "platform/SteadyClock.h"
#include "transports/NetworkTransport.h"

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

struct LanSocketRig {
    explicit LanSocketRig(quint16 port) {
        Init_Setting(shared);
        shared.Setting.Interface = InterfaceLan;
        shared.Setting.LANPrnIP = {127, 0, 0, 1};
        shared.Setting.LANSendPort = static_cast<int16_t>(port);
        link.setTransport(InterfaceLan, &lan);
        messages.clock = [this] { return clock.seconds(); };
    }
    ~LanSocketRig() { link.Close_Port(); }

    SteadyClock clock;
    QtEventPump pump;
    Pacer pacer{clock, pump};
    Shared shared;
    FakeMessages messages;
    QtTcpSocketService socket;
    NetworkTransport lan{shared, pacer, socket, messages};
    LinkCore link{shared, messages};
};

// A raw listener with a backlog of 0 whose one queue slot is taken by a connection nobody
// accepts: the kernel drops every further SYN, so a connect stays pending.
struct FullListener {
    FullListener() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (port = 9100; port < 10000; ++port) {
            address.sin_port = htons(port);
            if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                break;
        }
        if (port == 10000 || ::listen(listener, 0) != 0)
            return;
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ready = ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~FullListener() {
        ::close(filler);
        ::close(listener);
    }
    int listener = -1;
    int filler = -1;
    quint16 port = 0;
    bool ready = false;
};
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

        rig.link.sendDispatch("1B5A0D0A");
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
        rig.link.sendDispatch("41");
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

        rig.link.sendDispatch("1B5A");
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

        rig.link.sendDispatch("1B5A");
        QVERIFY(isSet(rig.shared.State.ErrFlag));
        rig.link.Close_Port(); // while still connecting
        QVERIFY(!rig.socket.isConnected());
    }
};

QTEST_GUILESS_MAIN(TestLanSocket)
#include "tst_lan_socket.moc"
