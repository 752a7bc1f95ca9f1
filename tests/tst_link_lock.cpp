// The lock that keeps a second loader off a printer link, on real lock files and real device
// nodes: one holder per link, a device known by its node whatever it is called, the lock gone
// with its holder, a lock file that every user of the machine can open, one planted or spoilt
// that is refused rather than shared, and a missing lock folder that lets the link go ahead.
#include "platform/LinkLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr uid_t Nobody = 65534;

// Takes the lock as the user given, in a child process when that is another user; the state
// it came to.
LinkLock::State acquireAs(uid_t user, const QString& dir, const QString& link) {
    if (user == ::geteuid())
        return LinkLock(dir).acquire(link);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(Nobody) != 0 || ::setuid(user) != 0)
            ::_exit(100);
        ::_exit(LinkLock(dir).acquire(link));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<LinkLock::State>(WEXITSTATUS(status));
}
} // namespace

class TestLinkLock : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void oneHolderPerLink_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("shared"); // both name one link
        QTest::newRow("one LAN printer") << "127.0.0.1:9100"
                                         << "127.0.0.1:9100" << true;
        QTest::newRow("another port") << "127.0.0.1:9100"
                                      << "127.0.0.1:9101" << false;
        QTest::newRow("a device by two names") << "/dev/null"
                                               << "LINK" << true;
        QTest::newRow("two devices") << "/dev/null"
                                     << "/dev/zero" << false;
        QTest::newRow("a device that is not there") << "/dev/nothing-here"
                                                    << "/dev/nothing-here" << false;
    }
    void oneHolderPerLink() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, shared);
        const QString link = dir_.filePath("com1");
        QFile::remove(link);
        QVERIFY(QFile::link("/dev/null", link));
        second.replace("LINK", link);
        const LinkLock::State secondGets = shared ? LinkLock::InUse : LinkLock::Held;

        LinkLock window(dir_.path()), console(dir_.path());
        QCOMPARE(window.acquire(first), LinkLock::Held);
        QCOMPARE(console.acquire(second), secondGets);
        // Gone with the holder's close.
        window.release();
        QCOMPARE(console.acquire(second), LinkLock::Held);
        QCOMPARE(window.acquire(first), secondGets);
    }

    void everyUserCanOpenTheLockFile() {
        const mode_t before = ::umask(077);
        {
            LinkLock lock(dir_.path());
            QCOMPARE(lock.acquire("10.0.0.5:9100"), LinkLock::Held);
        }
        ::umask(before);
        struct stat file {};
        QCOMPARE(::stat(QFile::encodeName(dir_.filePath("vantello-lan-10.0.0.5:9100.lock")), &file),
                 0);
        QCOMPARE(file.st_mode & 0777, mode_t(0644));
    }

    // Something in the lock file's place that cannot be locked: the link is refused, with the
    // file named and what to do, however many ask.
    void anUnusableLockFileIsRefused_data() {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("why");
        QTest::newRow("a symbolic link to a file") << "link"
                                                   << "Too many levels of symbolic links";
        QTest::newRow("a symbolic link to nothing") << "dangling"
                                                    << "Too many levels of symbolic links";
        QTest::newRow("a FIFO") << "fifo"
                                << "not a regular file";
        QTest::newRow("a file the loader may not read") << "private"
                                                        << "Permission denied";
    }
    void anUnusableLockFileIsRefused() {
        QFETCH(QString, planted);
        QFETCH(QString, why);
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
        const QString path = dir.filePath("vantello-lan-127.0.0.1:9100.lock");
        const QByteArray encoded = QFile::encodeName(path);
        const QString target = dir.filePath("elsewhere");
        uid_t user = ::geteuid();
        if (planted == "link") {
            QFile(target).open(QIODevice::WriteOnly);
            QVERIFY(QFile::link(target, path));
        }
        if (planted == "dangling")
            QVERIFY(QFile::link(target, path));
        if (planted == "fifo")
            QCOMPARE(::mkfifo(encoded.constData(), 0644), 0);
        if (planted == "private") {
            // Root's file of mode 0600 and a loader run by nobody, or the user's own of mode 0.
            QFile(path).open(QIODevice::WriteOnly);
            QVERIFY(QFile::setPermissions(path, user == 0 ? QFile::ReadOwner | QFile::WriteOwner
                                                          : QFile::Permissions()));
            if (user == 0)
                user = Nobody;
        }

        QCOMPARE(acquireAs(user, dir.path(), "127.0.0.1:9100"), LinkLock::Unusable);
        LinkLock lock(dir.path());
        if (user == ::geteuid()) {
            QCOMPARE(lock.acquire("127.0.0.1:9100"), LinkLock::Unusable);
            QCOMPARE(lock.problem(),
                     QString("the lock file %1 cannot be used (%2): remove it if no Vantello on "
                             "this machine is loading 127.0.0.1:9100, then try again")
                         .arg(path, why));
        }
    }

    // Only a folder that is missing lets a link go ahead without its lock, saying so.
    void aFolderWithoutLocksHoldsNothingBack() {
        const QString missing = dir_.filePath("missing");
        LinkLock window(missing), console(missing);
        QCOMPARE(window.acquire("127.0.0.1:9100"), LinkLock::Unlocked);
        QCOMPARE(console.acquire("127.0.0.1:9100"), LinkLock::Unlocked);
        QCOMPARE(console.problem(),
                 QString("the lock folder %1 is missing or read-only (No such file or directory): "
                         "127.0.0.1:9100 is loaded without the lock that keeps other loaders off "
                         "it")
                     .arg(missing));
    }
};

QTEST_GUILESS_MAIN(TestLinkLock)
#include "tst_link_lock.moc"
