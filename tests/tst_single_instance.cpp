// The real program started twice: the second start ends at once with status 0, silently,
// and the settings file beside the program keeps its bytes; without a place for its lock file
// the program starts and says so. The program runs from a copy in
// a temporary folder, which is then its own folder and the home of its settings file.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs a private copy of the program as child processes and judges it from outside, by exit
// status, output, lock file and settings file. initTestCase() fills program_ and environment_,
// which every case then uses to launch. A case knows that an instance is up once lockOwner() gives
// that process's id, and only then goes on to start another or kill it. The cases share both
// temporary folders, so each one ends the processes it started before the next case begins.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir programDir_;
    QTemporaryDir runtimeDir_;
    QString program_;
    QProcessEnvironment environment_;

    // Gives the first line of the one lock file, or an empty string while there is none, more than
    // one, or it cannot be opened. An empty answer matches no process id, so the polling
    // comparisons simply try again.
    QString lockOwner() const {
        const QStringList locks = QDir(runtimeDir_.path()).entryList({"vantello-*.lock"});
        if (locks.size() != 1)
            return QString();
        QFile lock(QDir(runtimeDir_.path()).filePath(locks.first()));
        if (!lock.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(lock.readLine()).trimmed();
    }

    void start(QProcess& process) {
        process.setProcessEnvironment(environment_);
        process.setWorkingDirectory(QDir::tempPath());
        process.start(program_, {});
        QVERIFY(process.waitForStarted());
    }

    static void end(QProcess& process) {
        // Asks politely first and kills only after five seconds without an exit; the last wait
        // lets QProcess see the end before the object is destroyed.
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

private slots:
    void initTestCase() {
        const QString binDir = qEnvironmentVariable("VANTELLO_BIN_DIR");
        // A skip raised in initTestCase() skips all the cases, so none runs with an empty
        // program_.
        if (binDir.isEmpty())
            QSKIP("VANTELLO_BIN_DIR names the folder of the built program; CTest sets it");
        program_ = programDir_.filePath("vantello");
        QVERIFY(QFile::copy(QDir(binDir).filePath("vantello"), program_));
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
        environment_.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
    }

    void secondStartEndsAtOnce() {
        const QString ini = programDir_.filePath("Vantello.ini");
        // Opened without the Text flag, the file gets these CR LF bytes untranslated; a rewrite
        // with bare LF would fail the comparison below.
        const QByteArray settings = "[Interface]\r\nInterface=L\r\n";
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
        file.close();
        // Taken before the first start, so a rewrite with identical bytes by either instance still
        // shows as a changed time.
        const QDateTime written = QFileInfo(ini).lastModified();

        QProcess first;
        start(first);
        // The second start must wait for this, or it could take the lock itself and keep running.
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(), QString::number(first.processId()), 10000);

        QProcess second;
        start(second);
        QVERIFY2(second.waitForFinished(10000), "the second instance did not end");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        QVERIFY(first.state() == QProcess::Running);

        QFile after(ini);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), settings);
        QCOMPARE(QFileInfo(ini).lastModified(), written);
        end(first);
    }

    void aDeadInstanceDoesNotBlockTheNextStart() {
        QProcess crashed;
        start(crashed);
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(), QString::number(crashed.processId()), 10000);
        // A kill leaves the program no chance to clean up, so the next start meets a lock left by
        // a dead process.
        crashed.kill();
        QVERIFY(crashed.waitForFinished(5000));

        QProcess next;
        start(next);
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(), QString::number(next.processId()), 10000);
        QVERIFY(next.state() == QProcess::Running);
        end(next);
    }

    void aLockFileThatCannotBeCreatedIsReportedOnce() {
        // A runtime folder and a temporary folder that cannot exist: nowhere for the lock.
        const QString notAFolder = programDir_.filePath("not-a-folder");
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QProcess process;
        QProcessEnvironment environment = environment_;
        environment.insert("XDG_RUNTIME_DIR", notAFolder + "/run");
        environment.insert("TMPDIR", notAFolder);
        process.setProcessEnvironment(environment);
        // This is the test's own temporary folder, not the child's altered TMPDIR, so the working
        // directory exists.
        process.setWorkingDirectory(QDir::tempPath());
        process.start(program_, {});
        QVERIFY(process.waitForStarted());

        QByteArray errors;
        const QByteArray expected =
            "vantello: cannot create the lock file " + notAFolder.toUtf8() + "/vantello-";
        // Each read empties the pipe, so the pieces are gathered in errors until the message has
        // arrived.
        QTRY_VERIFY_WITH_TIMEOUT((errors += process.readAllStandardError()).contains(expected),
                                 10000);
        QVERIFY(process.state() == QProcess::Running);
        QByteArrayList ours;
        for (const QByteArray& line : errors.split('\n'))
            if (line.startsWith("vantello: "))
                ours << line;
        QCOMPARE(ours.size(), 1);
        QVERIFY2(ours[0].endsWith(".lock; a second start will not be noticed"), ours[0]);
        end(process);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
