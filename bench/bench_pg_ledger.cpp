// What handing out serial numbers costs in a PostgreSQL database on this machine: one number, a
// batch of 8 against one, one number on a connection of its own (what a run of the loader pays,
// password login included), and one number from a history of over 9,000 events. The server is a
// throwaway one started here, reached over its socket and over TCP on 127.0.0.1; first without
// flushing to disk, as the tests run it, then flushing every commit, as a real server does.
// A reservation takes the row lock, reads the highest number, inserts and commits, with the
// ledger's constraints checking each insert. Target: under 2 ms a number on an open connection
// (10 ms on one of its own, which connecting alone exceeds).
// Usage: bench_pg_ledger
#include "LedgerBench.h"
#include "ThrowawayPgServer.h"
#include "production/PgLedger.h"

#include <QCoreApplication>
#include <QTcpServer>

namespace {
using Via = ThrowawayPgServer::Via;

constexpr double TargetMs = 2;
constexpr double OwnConnectionTargetMs = 10;

// A TCP port on 127.0.0.1 that nothing listens on now.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The size of the events' table with its indexes, as the server counts it.
QString eventsSize(const QString& uri) {
    PGconn* conn = PQconnectdb(uri.toUtf8().constData());
    PGresult* size =
        PQexec(conn, "SELECT pg_size_pretty(pg_total_relation_size('vantello.events'))");
    const QString text = QString::fromUtf8(PQgetvalue(size, 0, 0));
    PQclear(size);
    PQfinish(conn);
    return text;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ThrowawayPgServer server;
    ThrowawayPgServer::Settings settings{false, freePort()};
    server.setSettings(settings);
    if (!server.start()) {
        std::fprintf(stderr,
                     "the PostgreSQL server could not be started (install postgresql-15)\n");
        return 1;
    }
    for (const bool fsync : {false, true}) {
        if (fsync) {
            settings.fsync = true;
            server.setSettings(settings);
            if (!server.stop(QStringLiteral("fast")) || !server.restart()) {
                std::fprintf(stderr, "the PostgreSQL server could not be restarted\n");
                return 1;
            }
        }
        for (const Via via : {Via::Socket, Via::Loopback}) {
            const QString uri = server.newDatabase(via);
            if (const auto error = PgLedger(uri).init(QStringLiteral("26C0001"))) {
                std::fprintf(stderr, "%s\n", qPrintable(error->message));
                return 1;
            }
            const QString label = QStringLiteral("Database ledger (%1, fsync %2)")
                                      .arg(via == Via::Socket ? QStringLiteral("socket")
                                                              : QStringLiteral("TCP 127.0.0.1"),
                                           fsync ? QStringLiteral("on") : QStringLiteral("off"));
            PgLedger ledger(uri);
            printReservationFigures(label, ledger, TargetMs);
            const QStringList one = ledgerTargets(1);
            const LedgerFigures own = timeRuns(50, [&] {
                PgLedger fresh(uri);
                reserveOrExit(fresh, one);
            });
            std::printf("%s, 1 number on a connection of its own, password login included: median "
                        "%.2f ms, 95th percentile %.2f ms (target: median < %g ms) %s\n",
                        qPrintable(label), own.median, own.p95, OwnConnectionTargetMs,
                        verdict(own.median < OwnConnectionTargetMs));
            printNearEndFigures(label, ledger, TargetMs, [&] { return eventsSize(uri); });
        }
    }
    return 0;
}
