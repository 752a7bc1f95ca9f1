// vantello-station: the production desk's window. Opens the job a job file or the command line
// gives (or a job edited and saved in its job dialog), asks for the ledger's password when the
// server wants one that libpq does not have, and shows the board. SIGINT, SIGTERM and SIGHUP stop
// the runs as the console's stop does; the window closes once their outcomes are recorded.
#include "desk/Board.h"
#include "platform/StopSignals.h"
#include "station/JobFile.h"
#include "station/LedgerPassword.h"
#include "station/StationArguments.h"

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <cstdio>

namespace {
constexpr int ExitUsage = 2;

int refuse(const QString& text) {
    std::fprintf(stderr, "vantello-station: %s\n", qPrintable(text));
    QMessageBox::critical(nullptr, QStringLiteral("vantello-station"), text);
    return ExitUsage;
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantello-station"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vantello-station"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vantello-station")));

    const StationStart start = parseStationArguments(QCoreApplication::arguments().mid(1));
    if (start.help) {
        std::fputs(qPrintable(stationUsageText()), stdout);
        return 0;
    }
    if (!start.error.isEmpty())
        return refuse(start.error);
    StationJob job;
    QString jobFile = start.jobFile;
    if (start.job) {
        job = *start.job;
    } else {
        if (jobFile.isEmpty())
            jobFile = QFileDialog::getOpenFileName(
                nullptr, QStringLiteral("Open a station job"), {},
                QStringLiteral("Station jobs (*.vjob);;All files (*)"));
        if (jobFile.isEmpty())
            return 0;
        const JobRead read = readJobFile(jobFile);
        if (!read.job)
            return refuse(read.error);
        job = *read.job;
    }

    StopSignals stop;
    // A job edited and saved replaces the board: the station goes on with the saved job.
    for (;;) {
        StationSetup setup{job, job.ledger, [](int) { return std::make_unique<LinkPlatform>(); }};
        if (ledgerWantsPassword(job.ledger)) {
            bool given = false;
            const QString password =
                QInputDialog::getText(nullptr, QStringLiteral("Ledger password"),
                                      QStringLiteral("The ledger's server asks for a password:"),
                                      QLineEdit::Password, {}, &given);
            if (!given)
                return 0;
            setup.ledger = ledgerWithPassword(job.ledger, password);
        }

        Board board(setup);
        board.setJobFile(jobFile);
        bool reopen = false;
        QObject::connect(&stop, &StopSignals::stopRequested, &board, &Board::stopAndClose);
        QObject::connect(&board, &Board::jobSaved, &board, [&](const QString& path) {
            jobFile = path;
            reopen = true;
            board.close();
        });
        board.show();
        const int code = app.exec();
        if (!reopen)
            return code;
        const JobRead read = readJobFile(jobFile);
        if (!read.job)
            return refuse(read.error);
        job = *read.job;
    }
}
