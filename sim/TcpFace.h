// The simulated printer's LAN port: a TCP server on a loopback address that feeds what each
// connection sends into the printer model, one connection at a time, as a printer's port does.
#pragma once

#include "sim/PrinterModel.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class TcpFace : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 9100;
    // Port 0 picks a free port here: ports the program's settings can name, above the
    // privileged ones.
    static constexpr quint16 FirstFreePort = 1024;
    static constexpr quint16 LastFreePort = 9999;

    explicit TcpFace(PrinterModel& model, QObject* parent = nullptr);
    ~TcpFace() override;

    // Takes the port on a loopback address (port 0: a free one from FirstFreePort to
    // LastFreePort). False, with the reason in errorString(), for any other address or a port
    // that cannot be had. With the misbehaviour "refuse connections" the port is held but
    // refuses every connection.
    bool start(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = DefaultPort);
    void stop();
    quint16 port() const { return port_; }
    QString errorString() const { return error_; }

private:
    bool take(const QHostAddress& address, quint16 port);
    void takeNextConnection();
    void readConnection();
    void endConnection();
    void dropConnection();
    void closeConnection(const QString& event);

    PrinterModel& model_;
    QTcpServer server_;
    int refusingSocket_ = -1;
    quint16 port_ = 0;
    QString error_;
    QPointer<QTcpSocket> connection_;
    qint64 connectionLines_ = 0;
    qint64 connectionBytes_ = 0;
    bool paused_ = false;  // the connection's one pause has begun
    bool closing_ = false; // the peer has closed: what it sent is read at once
    // Holds reading back while a slow reader's tick or a pause runs, then reads on.
    QTimer readLater_;
};
