// The lock that keeps a second loader off a printer link, on real lock files and real device
// nodes: one holder per link, a device known by its node whatever it is called, the lock gone
// with its holder, and a lock file that every user of the machine can open.
#include "platform/LinkLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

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

        LinkLock window(dir_.path()), console(dir_.path());
        QVERIFY(window.acquire(first));
        QCOMPARE(console.acquire(second), !shared);
        // Gone with the holder's close.
        window.release();
        QVERIFY(console.acquire(second));
        QCOMPARE(window.acquire(first), !shared);
    }

    void everyUserCanOpenTheLockFile() {
        const mode_t before = ::umask(077);
        {
            LinkLock lock(dir_.path());
            QVERIFY(lock.acquire("10.0.0.5:9100"));
        }
        ::umask(before);
        struct stat file {};
        QCOMPARE(::stat(QFile::encodeName(dir_.filePath("vantello-lan-10.0.0.5:9100.lock")), &file),
                 0);
        QCOMPARE(file.st_mode & 0777, mode_t(0644));
    }

    void aFolderWithoutLocksHoldsNothingBack() {
        LinkLock window(dir_.filePath("missing")), console(dir_.filePath("missing"));
        QVERIFY(window.acquire("127.0.0.1:9100"));
        QVERIFY(console.acquire("127.0.0.1:9100"));
    }
};

QTEST_GUILESS_MAIN(TestLinkLock)
#include "tst_link_lock.moc"
