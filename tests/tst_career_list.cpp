// The career list: Career_File_Set's moves, the menu captions and SepaFC, start-up, clearing.
#include "FakeFirmwareView.h"
#include "settings/CareerList.h"

#include <QTest>

namespace {
RunState withList(const QStringList& files) {
    RunState r;
    for (int i = 0; i < files.size(); ++i)
        r.CareerFile[i] = files[i];
    r.CareerCount = uint8_t(files.size());
    return r;
}

QStringList listOf(const RunState& r) {
    QStringList out;
    for (int i = 0; i < r.CareerCount; ++i)
        out << r.CareerFile[i];
    for (int i = r.CareerCount; i < 5; ++i)
        if (!r.CareerFile[i].isEmpty())
            out << "beyond the count: " + r.CareerFile[i];
    return out;
}

const QStringList Five = {"/fw/a.hex", "/fw/b.hex", "/fw/c.hex", "/fw/d.hex", "/fw/e.hex"};
} // namespace

class TestCareerList : public QObject {
    Q_OBJECT
private slots:
    void moves_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first file") << QStringList() << "/fw/new.hex" << QStringList{"/fw/new.hex"};
        QTest::newRow("new file in front") << QStringList{"/fw/a.hex", "/fw/b.hex"} << "/fw/new.hex"
                                           << QStringList{"/fw/new.hex", "/fw/a.hex", "/fw/b.hex"};
        QTest::newRow("entry 3 to the front")
            << Five << "/fw/c.hex"
            << QStringList{"/fw/c.hex", "/fw/a.hex", "/fw/b.hex", "/fw/d.hex", "/fw/e.hex"};
        QTest::newRow("entry 5 to the front")
            << Five << "/fw/e.hex"
            << QStringList{"/fw/e.hex", "/fw/a.hex", "/fw/b.hex", "/fw/c.hex", "/fw/d.hex"};
        QTest::newRow("sixth file drops entry 5")
            << Five << "/fw/new.hex"
            << QStringList{"/fw/new.hex", "/fw/a.hex", "/fw/b.hex", "/fw/c.hex", "/fw/d.hex"};
        QTest::newRow("entry 1 again") << Five << "/fw/a.hex" << Five;
        QTest::newRow("letter case of entry 3 changes")
            << Five << "/FW/C.hex"
            << QStringList{"/FW/C.hex", "/fw/a.hex", "/fw/b.hex", "/fw/d.hex", "/fw/e.hex"};
        QTest::newRow("entry 1 keeps its letter case") << Five << "/FW/A.HEX" << Five;
        QTest::newRow("first of two equal entries")
            << QStringList{"/fw/a.hex", "/fw/b.hex", "/fw/B.HEX"} << "/fw/b.HEX"
            << QStringList{"/fw/b.HEX", "/fw/a.hex", "/fw/B.HEX"};
    }
    void moves() {
        QFETCH(QStringList, before);
        QFETCH(QString, selected);
        QFETCH(QStringList, after);
        RunState r = withList(before);
        r.FirmwarePath = selected;
        FakeFirmwareView view;
        Career_File_Set(r, view);
        QCOMPARE(listOf(r), after);

        QStringList captions;
        for (int i = 0; i < after.size(); ++i)
            captions << QString("&%1) ").arg(i + 1) + after[i].mid(4);
        QCOMPARE(view.shownCaptions(), captions);
        QVERIFY(view.separatorVisible);
    }

    void startingLeavesTheListAsRead() {
        RunState r = withList({"/fw/a.hex", "/fw/b.hex"});
        r.Starting = FlagSet;
        r.FirmwarePath = "/fw/new.hex";
        FakeFirmwareView view;
        Career_File_Set(r, view);
        QCOMPARE(listOf(r), QStringList({"/fw/a.hex", "/fw/b.hex"}));
        QCOMPARE(view.shownCaptions(), QStringList({"&1) a.hex", "&2) b.hex"}));
        QVERIFY(view.separatorVisible);
    }

    void clearing() {
        RunState r = withList(Five);
        r.FirmwarePath = "/fw/c.hex";
        r.BlockSize = 600;
        FakeFirmwareView view;
        Career_File_Set(r, view);
        clearCareer(r, view);
        QCOMPARE(r.CareerCount, uint8_t(0));
        for (const QString& f : r.CareerFile)
            QCOMPARE(f, QString(""));
        QCOMPARE(view.shownCaptions(), QStringList());
        QVERIFY(!view.separatorVisible);
        QVERIFY(!view.loadTimeVisible);
        QCOMPARE(r.FirmwarePath, QString("/fw/c.hex"));
        QCOMPARE(r.BlockSize, 600);

        r.FirmwarePath = "/fw/next.hex";
        Career_File_Set(r, view);
        QCOMPARE(listOf(r), QStringList{"/fw/next.hex"});
        QCOMPARE(view.shownCaptions(), QStringList{"&1) next.hex"});
    }

    void captions_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("folders") << "/home/tech/fw/new.hex"
                                 << "new.hex";
        QTest::newRow("no folder, left as is") << " new.hex "
                                               << " new.hex ";
        QTest::newRow("blanks trimmed") << "/fw/  new.hex  "
                                        << "new.hex";
        QTest::newRow("backslash is no separator") << "/fw/a\\b.hex"
                                                   << "a\\b.hex";
        QTest::newRow("ampersand kept") << "/fw/R&D.hex"
                                        << "R&D.hex";
    }
    void captions() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(nameWithoutFolders(path), name);
        QCOMPARE(careerCaption(3, path), "&3) " + name);
    }
};

QTEST_APPLESS_MAIN(TestCareerList)
#include "tst_career_list.moc"
