// The console loader's stderr and stdout writers on real pipes: a reader that lags behind costs
// whole pieces of progress and never the writer's time, kept text arrives whole and in order,
// and a reader that went away, or never reads, costs only the rest of the text.
#include "platform/DescriptorDevice.h"
#include "platform/DescriptorOutput.h"

#include <QTest>
#include <QTextStream>

#include <csignal>
#include <poll.h>
#include <unistd.h>

class TestDescriptorOutput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // As the console loader does: a write to a pipe without a reader then fails with EPIPE.
        ::signal(SIGPIPE, SIG_IGN);
    }

    void aLaggingReaderCostsProgressNeverTime() {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        QByteArray expected, read;
        int dropped = 0;
        {
            DescriptorOutput output(ends[1]);
            // Far more than the pipe and the queue hold, while nobody reads: had a write waited
            // for the reader, the test would never get past this loop.
            for (int i = 0; i < 20000; ++i) {
                const QString line = QStringLiteral("progress %1\n").arg(i);
                if (output.write(line, TextKind::Droppable))
                    expected += line.toLatin1();
                else
                    ++dropped;
            }
            QVERIFY(output.write(QStringLiteral("result\n"), TextKind::Kept));
            expected += "result\n";

            pollfd reader{ends[0], POLLIN, 0};
            while (!read.endsWith("result\n") && ::poll(&reader, 1, 10000) == 1) {
                char buffer[4096];
                const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
                if (n <= 0)
                    break;
                read.append(buffer, n);
            }
        }
        QVERIFY(dropped > 0);
        QCOMPARE(read, expected);
        ::close(ends[0]);
        ::close(ends[1]);
    }

    void aReaderThatWentAwayCostsTheRestOfTheText() {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        ::close(ends[0]);
        {
            DescriptorOutput output(ends[1]);
            QVERIFY(output.write(QStringLiteral("result\n"), TextKind::Kept));
            QTRY_VERIFY(!output.write(QStringLiteral("more\n"), TextKind::Kept));
        } // and the end does not wait for the text that cannot be written
        ::close(ends[1]);
    }

    // Results for a reader that takes nothing (a terminal never read): the write fails once the
    // reader has taken no byte for the patience, and the end does not wait for it either.
    void aReaderThatNeverReadsCostsTheTextNotTheEnd() {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        {
            DescriptorOutput output(ends[1], std::chrono::milliseconds(100));
            DescriptorDevice device(output);
            QTextStream results(&device);
            // More than the pipe holds.
            results << QString(200000, u'x') << Qt::flush;
            QCOMPARE(results.status(), QTextStream::WriteFailed);
            QCOMPARE(device.errorString(), QString("its reader took nothing for 0.1 s"));
        }
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

QTEST_GUILESS_MAIN(TestDescriptorOutput)
#include "tst_descriptor_output.moc"
