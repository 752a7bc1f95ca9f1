// The installed program, as the package lays it out: `cmake --install` of this build into a
// temporary prefix holds the programs, the desktop files and the man pages, and the installed
// window, run by a user who cannot write the program's folder (as /usr/bin), keeps its settings
// in ~/.config/Vantello/Vantello.ini. A program folder without write bits is left alone by root
// too. The prefix is not under /usr, so root, who may write its folder, keeps the file there.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray SettingsHeader("Vantello  for Orbeka Printers    ");
const QString SettingsFile = QStringLiteral("Vantello.ini");

// Who runs the installed program in a case.
enum class Runner { User, Root };

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands a folder and everything in it to a user, the folder private to that user.
bool giveTo(const QString& folder, uid_t uid, gid_t gid) {
    QStringList paths{folder};
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        paths << entries.next();
    for (const QString& path : paths)
        if (::chown(QFile::encodeName(path), uid, gid) != 0)
            return false;
    return ::chmod(QFile::encodeName(folder), 0700) == 0;
}
} // namespace

class TestInstalledLayout : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString prefix_;
    QString closer_;
    int homes_ = 0;
    // The user who cannot write the program's folder: this user when not root, else nobody.
    uid_t userId_ = ::getuid();
    gid_t groupId_ = ::getgid();

    QString installed(const QString& path) const { return QDir(prefix_).filePath(path); }

    // Runs the installed window in its home folder until the closer shim has closed it again;
    // as root, either as root or as the user who cannot write the program's folder.
    void runWindow(Runner runner, const QString& home) {
        const bool dropRoot = runner == Runner::User && ::getuid() == 0;
        const QString runtime = home + "/run";
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(giveTo(home, dropRoot ? userId_ : ::getuid(), dropRoot ? groupId_ : ::getgid()));
        QVERIFY(::chmod(QFile::encodeName(runtime), 0700) == 0);

        QProcessEnvironment environment;
        environment.insert("PATH", qEnvironmentVariable("PATH"));
        environment.insert("HOME", home);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(sanitizer))
                environment.insert(sanitizer, qEnvironmentVariable(sanitizer));
        // The shim reaches the program only, not setpriv in front of it.
        QStringList command{"env", "LD_PRELOAD=" + closer_, installed("bin/vantello")};
        if (dropRoot)
            command = QStringList{"setpriv", "--reuid=" + QString::number(userId_),
                                  "--regid=" + QString::number(groupId_), "--clear-groups"} +
                      command;

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home);
        program.start(command.takeFirst(), command);
        const bool ended = program.waitForFinished(60000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        QVERIFY2(ended, "the installed program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    }

private slots:
    void initTestCase() {
        const QString build = qEnvironmentVariable("VANTELLO_BUILD_DIR");
        const QString cmake = qEnvironmentVariable("VANTELLO_CMAKE");
        closer_ = qEnvironmentVariable("VANTELLO_WINDOW_CLOSER");
        if (build.isEmpty() || cmake.isEmpty() || closer_.isEmpty())
            QSKIP("VANTELLO_BUILD_DIR, VANTELLO_CMAKE and VANTELLO_WINDOW_CLOSER name the build, "
                  "CMake and the closer shim; CTest sets them");
        if (::getuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            QVERIFY2(nobody, "running as root, the tests need the user nobody");
            userId_ = nobody->pw_uid;
            groupId_ = nobody->pw_gid;
        }
        // Every user may reach the prefix and the shim, as everyone reaches /usr.
        QVERIFY(QFile::setPermissions(root_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadGroup |
                                                        QFile::ExeGroup | QFile::ReadOther |
                                                        QFile::ExeOther));
        prefix_ = root_.filePath("usr");
        QProcess install;
        install.start(cmake, {"--install", build, "--prefix", prefix_});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
        const QString shim = root_.filePath("window_closer.so");
        QVERIFY(QFile::copy(closer_, shim));
        closer_ = shim;
        // The program's folder has the mode of /usr/bin: root may write it, no one else.
        QVERIFY(::chmod(QFile::encodeName(installed("bin")), 0755) == 0);
    }

    void holdsWhatThePackageCarries_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("program");
        for (const QString name :
             {"vantello", "vantello-printer-sim", "vantello-cli", "vantello-station"})
            QTest::newRow(qPrintable(name)) << "bin/" + name << true;
        for (const char* path : {"share/applications/vantello.desktop",
                                 "share/icons/hicolor/scalable/apps/vantello.svg",
                                 "share/applications/vantello-station.desktop",
                                 "share/icons/hicolor/scalable/apps/vantello-station.svg",
                                 "share/metainfo/io.github.vantello.vantello.metainfo.xml",
                                 "share/doc/vantello/copyright", "share/doc/vantello/changelog.gz"})
            QTest::newRow(path) << path << false;
    }

    void holdsWhatThePackageCarries() {
        QFETCH(QString, path);
        QFETCH(bool, program);
        const QFileInfo file(installed(path));
        QVERIFY2(file.isFile(), qPrintable(path));
        QCOMPARE(file.permissions().testFlag(QFile::ExeOther), program);
        QVERIFY(file.permissions().testFlag(QFile::ReadOther));
    }

    // Every man page of docs/ is installed gzip-compressed, with neither a file name nor a time
    // in the header, so that two builds of the package give the same bytes.
    void manPagesAreCompressedWithoutNameOrTime() {
        const QDir docs(qEnvironmentVariable("VANTELLO_SOURCE_DIR") + "/docs");
        const QStringList pages = docs.entryList({"*.1"}, QDir::Files);
        QVERIFY(pages.contains("vantello.1"));
        QVERIFY(pages.contains("vantello-printer-sim.1"));
        QVERIFY(pages.contains("vantello-cli.1"));
        QVERIFY(pages.contains("vantello-station.1"));
        for (const QString& page : pages) {
            const QString path = installed("share/man/man1/" + page + ".gz");
            const QByteArray compressed = readAll(path);
            QVERIFY2(compressed.size() > 10, qPrintable(path));
            QCOMPARE(compressed.left(3), QByteArray("\x1f\x8b\x08"));
            QCOMPARE(compressed[3] & 0x08, 0);                   // no file name
            QCOMPARE(compressed.mid(4, 4), QByteArray(4, '\0')); // no modification time

            QProcess gunzip;
            gunzip.start("gzip", {"-dc", path});
            QVERIFY(gunzip.waitForFinished(10000));
            QCOMPARE(gunzip.readAllStandardOutput(), readAll(docs.filePath(page)));
        }
    }

    void settingsFileLocation_data() {
        QTest::addColumn<Runner>("runner");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<bool>("beside"); // kept beside the program, not in ~/.config
        QTest::newRow("user, first start")
            << Runner::User << QByteArray() << QByteArray("Interface=R\r\n") << false;
        QTest::newRow("user, settings of the last run")
            << Runner::User
            << SettingsHeader + "12-01-2026  08:00:00\r\nInterface=L\r\nLANSendPort= 9101\r\n"
            << QByteArray("Interface=L\r\nLANSendPort= 9101\r\n") << false;
        // The prefix is a folder named usr outside /usr, as ~/usr: a copy of the user's own,
        // which keeps its settings beside itself where it may write.
        QTest::newRow("root, program in a usr folder outside /usr")
            << Runner::Root << QByteArray() << QByteArray("Interface=R\r\n") << true;
    }

    void settingsFileLocation() {
        QFETCH(Runner, runner);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, kept);
        QFETCH(bool, beside);
        if (runner == Runner::Root && ::getuid() != 0)
            QSKIP("this row runs the program as root");

        const QString home = root_.filePath(QStringLiteral("home%1").arg(++homes_));
        const QString inConfig = home + "/.config/Vantello/" + SettingsFile;
        const QString besideProgram = installed("bin/" + SettingsFile);
        const auto removeBeside = qScopeGuard([&] { QFile::remove(besideProgram); });
        if (!before.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(inConfig).path()));
            QFile file(inConfig);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }

        runWindow(runner, home);
        if (QTest::currentTestFailed())
            return;

        const QString written = beside ? besideProgram : inConfig;
        QCOMPARE(QFileInfo::exists(beside ? inConfig : besideProgram), false);
        const QByteArray settings = readAll(written);
        QVERIFY2(settings.startsWith(SettingsHeader), qPrintable(written));
        QVERIFY2(settings.contains(kept), settings.constData());
        if (!before.isEmpty())
            QVERIFY(settings != before); // written anew, with the time of this run
    }
};

QTEST_GUILESS_MAIN(TestInstalledLayout)
#include "tst_installed_layout.moc"
