// The command line of vantello-printer-sim: where its faces listen, whether the serial line
// answers, what it should get wrong, where the JSON report goes, or which sample firmware file
// to write instead.
#pragma once

#include "sim/Misbehaviour.h"
#include "sim/TcpFace.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

struct LanAddress {
    QHostAddress host;
    quint16 port = 0;
};

struct SimOptions {
    LanAddress lan{QHostAddress(QHostAddress::LocalHost), TcpFace::DefaultPort};
    QString lptFifo;
    bool pty = false;   // the serial face on a pseudo-terminal
    bool reply = false; // the serial line answers every command frame
    QString jsonFile;
    QString writeSample; // write a sample firmware file here and end
    int sampleSize = 16384;
    Misbehaviour misbehaviour;
    bool help = false;
};

// HOST:PORT ([HOST]:PORT for IPv6) where HOST is "localhost" or a loopback address literal:
// the simulator never listens where another machine could reach it. Port 0: a free one.
std::optional<LanAddress> parseLanAddress(const QString& text, QString* error);

// The options of the arguments (the program name first); nothing and the reason on a mistake.
std::optional<SimOptions> parseSimOptions(const QStringList& arguments, QString* error);

QString simUsage();
