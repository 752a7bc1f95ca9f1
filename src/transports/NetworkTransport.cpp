#include "transports/NetworkTransport.h"

#include "core/Numbers.h"

#include <QStringList>

namespace {
constexpr uint8_t SocketRequestFailed = 100;
constexpr int ConnectWaitMs = 2000;
constexpr int AfterSendMs = 10;
} // namespace

QString hostText(const std::array<int16_t, 4>& octets) {
    QStringList parts;
    for (const int16_t octet : octets)
        parts << QString::number(octet);
    return parts.join(QLatin1Char('.'));
}

NetworkTransport::NetworkTransport(Shared& shared, Pacer& pacer, SocketService& socket,
                                   MessageService& messages)
    : shared_(shared), pacer_(pacer), socket_(socket), messages_(messages) {
    socket_.setErrorHandler(
        [this](int number, const QString& description) { Winsock_Error(number, description); });
}

NetworkTransport::~NetworkTransport() {
    socket_.setErrorHandler({});
}

void NetworkTransport::openStep() {
    RunState& r = shared_.State;
    // Set first: if handing the request to the socket faults, the open fails with code 64.
    r.ErrCode = SocketRequestFailed;
    r.ErrFlag = FlagSet;
    queued_ = taken_ = 0;
    lastProgress_ = pacer_.clock().seconds();
    socket_.connectTo(hostText(shared_.Setting.LANPrnIP),
                      static_cast<uint16_t>(shared_.Setting.LANSendPort));
    // The connection completes in the background; its error, if any, arrives in this wait.
    // A connection that failed shows up at the first send.
    pacer_.Wait_Time(ConnectWaitMs);
    r.ErrFlag = FlagClear;
}

void NetworkTransport::LANPrint(const QByteArray& block) {
    if (block.isEmpty())
        return;
    // Read before the block is added, so that an idle spell with nothing unsent is not taken
    // for a printer that stopped reading.
    tookMore();
    if (!socket_.isConnected() || !socket_.send(block)) {
        shared_.State.ErrFlag = FlagSet;
        return;
    }
    queued_ += block.size();
    pacer_.pumpEvents();
    pacer_.Wait_Time(AfterSendMs);
    // The socket takes every block at once, whether the printer reads or not: a printer that
    // has stopped reading shows only as unsent bytes that stay.
    if (!tookMore() && msToStall() <= 0)
        shared_.State.ErrFlag = FlagSet;
}

void NetworkTransport::drainStep() {
    // Each poll lasts until the printer takes more bytes or the no-progress limit is reached;
    // the 1 ms wait inside lets the socket hand its buffer on.
    while (socket_.isConnected() && socket_.unsentBytes() > 0) {
        if (!pacer_.pollUntil(msToStall(), [this] {
                pacer_.Wait_Time(1);
                return tookMore() || !socket_.isConnected();
            })) {
            shared_.State.ErrFlag = FlagSet;
            return;
        }
    }
    // A connection that ended before the printer took every byte is no delivery.
    if (!socket_.isConnected() && taken_ < queued_)
        shared_.State.ErrFlag = FlagSet;
}

QString NetworkTransport::linkName() const {
    return QStringLiteral("%1:%2")
        .arg(hostText(shared_.Setting.LANPrnIP))
        .arg(static_cast<uint16_t>(shared_.Setting.LANSendPort));
}

bool NetworkTransport::tookMore() {
    // The count first, then the state: a printer may acknowledge the last bytes and close in
    // the same poll, and a socket that has ended still tells what was left unacknowledged.
    const qint64 unsent = socket_.unsentBytes();
    const qint64 taken = queued_ - unsent;
    if (taken <= taken_ && (unsent > 0 || !socket_.isConnected()))
        return false;
    taken_ = taken;
    lastProgress_ = pacer_.clock().seconds();
    return true;
}

qint64 NetworkTransport::confirmedBytes() {
    tookMore();
    return taken_;
}

int NetworkTransport::msToStall() {
    return NoProgressLimitMs - qRound((pacer_.clock().seconds() - lastProgress_) * 1000);
}

void NetworkTransport::Winsock_Error(int number, const QString& description) {
    shared_.State.ErrFlag = FlagSet;
    messages_.show(MessageId::LanPortError,
                   {signedText(static_cast<int16_t>(number)), description});
}
