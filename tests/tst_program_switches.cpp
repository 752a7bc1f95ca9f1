// The real program on a virtual X server: a switch given together with one of Qt's own
// options acts as the switch alone, so the window shows the serial-number controls exactly as
// with the switch alone, and unlike the window started without one. Each start gets a fresh
// server whose screen is read from the file the server keeps it in.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {
constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;
// A row that only the main window covers, well below the title dialog shown before it.
constexpr int MainWindowOnlyRow = 370;
} // namespace

class TestProgramSwitches : public QObject {
    Q_OBJECT

    QTemporaryDir programDir_;
    QTemporaryDir runtimeDir_;
    QString program_;

    // The screen's pixels from the server's screen file: a header whose first word is its own
    // size, a colour map of 12-byte entries whose count is the header's 20th word, then rows of
    // four bytes per pixel.
    static QByteArray pixels(const QString& screenFile) {
        QFile file(screenFile);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray all = file.readAll();
        if (all.size() < 100)
            return QByteArray();
        const auto word = [&](int index) {
            return qFromBigEndian<quint32>(all.constData() + 4 * index);
        };
        const qsizetype start = word(0) + 12 * qsizetype(word(19));
        return all.mid(start, qsizetype(ScreenWidth) * ScreenHeight * 4);
    }

    static bool mainWindowDrawn(const QByteArray& screen) {
        const QByteArray row =
            screen.mid(qsizetype(MainWindowOnlyRow) * ScreenWidth * 4, ScreenWidth * 4);
        return row.size() == ScreenWidth * 4 && row.count('\0') != row.size();
    }

    // Starts the program with the given arguments on a fresh virtual screen and keeps the
    // screen once the main window is drawn and has stopped changing.
    void screenOf(const QStringList& arguments, QByteArray& screen) {
        QTemporaryDir screenDir;
        QProcess server;
        server.start("Xvfb",
                     {"-displayfd", "1", "-fbdir", screenDir.path(), "-screen", "0",
                      QString("%1x%2x24").arg(ScreenWidth).arg(ScreenHeight), "-nolisten", "tcp"});
        QVERIFY(server.waitForStarted());
        QByteArray display;
        QTRY_VERIFY_WITH_TIMEOUT((display += server.readAllStandardOutput()).contains('\n'), 10000);

        QProcess vantello;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", ":" + display.trimmed());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
        vantello.setProcessEnvironment(environment);
        vantello.setWorkingDirectory(QDir::tempPath());
        vantello.start(program_, arguments);
        QVERIFY(vantello.waitForStarted());

        // Three equal readings in a row, 300 ms apart, of a screen that shows the main window.
        const QString screenFile = QDir(screenDir.path()).filePath("Xvfb_screen0");
        QDeadlineTimer deadline(20000);
        int steady = 0;
        while (steady < 2 && !deadline.hasExpired()) {
            QTest::qWait(300);
            const QByteArray previous = std::exchange(screen, pixels(screenFile));
            steady = mainWindowDrawn(screen) && screen == previous ? steady + 1 : 0;
        }

        vantello.kill();
        vantello.waitForFinished(5000);
        server.terminate();
        server.waitForFinished(5000);
        QVERIFY2(steady >= 2, "the main window did not settle on the screen");
    }

private slots:
    void initTestCase() {
        const QString binDir = qEnvironmentVariable("VANTELLO_BIN_DIR");
        if (binDir.isEmpty())
            QSKIP("VANTELLO_BIN_DIR names the folder of the built program; CTest sets it");
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("Xvfb, the virtual X server (package xvfb), is not installed");
        program_ = programDir_.filePath("vantello");
        QVERIFY(QFile::copy(QDir(binDir).filePath("vantello"), program_));
    }

    void aSwitchWithAQtOptionActsAsTheSwitchAlone() {
        QByteArray withSwitch, withQtOption, without;
        screenOf({"-E"}, withSwitch);
        screenOf({"-e", "-platform", "xcb"}, withQtOption);
        screenOf({}, without);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(withQtOption == withSwitch);
        QVERIFY(without != withSwitch);
    }
};

QTEST_GUILESS_MAIN(TestProgramSwitches)
#include "tst_program_switches.moc"
