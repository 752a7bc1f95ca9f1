// What a keyboard or screen-reader user meets in the windows, read through Qt's accessibility
// interfaces as the Linux bridge reads them: roles, names, descriptions and label relations,
// the Tab order and opening focus of the interface dialog, and where focus goes as START runs.
#include "MainRig.h"
#include "ModalWatch.h"
#include "ui/DlgIFSet.h"
#include "ui/DlgTitle.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// The names of what labels the object, as a screen reader lists them.
QStringList labelsOf(QAccessibleInterface* iface) {
    QStringList names;
    for (const auto& relation : iface->relations(QAccessible::Label))
        names << relation.first->text(QAccessible::Name);
    return names;
}

// Every accessible object below iface, depth first.
void walk(QAccessibleInterface* iface, const std::function<void(QAccessibleInterface*)>& visit) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        visit(child);
        walk(child, visit);
    }
}

// The title of the nearest frame around an object, empty outside any frame.
QString frameTitle(QObject* object) {
    for (QObject* p = object->parent(); p; p = p->parent())
        if (auto* frame = qobject_cast<QGroupBox*>(p))
            return frame->title();
    return QString();
}

QString focusName() {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("none");
}

InterfaceSetting defaults() {
    Shared shared;
    Init_Setting(shared);
    return shared.Setting;
}

// The three windows as a user meets them: the main window started with every control shown,
// the interface dialog on the defaults and the version box. Built once: start-up waits for
// the title dialog's timer.
struct Windows {
    Windows() { rig.window.startUp("-E"); }
    QObject* find(const QString& name) {
        for (QWidget* window : {static_cast<QWidget*>(&rig.window), static_cast<QWidget*>(&dialog),
                                static_cast<QWidget*>(&title)}) {
            if (window->objectName() == name)
                return window;
            if (auto* found = window->findChild<QObject*>(name))
                return found;
        }
        return nullptr;
    }
    MainRig rig;
    InterfaceSetting setting = defaults();
    DlgIFSet dialog{setting};
    DlgTitle title{rig.pacer};
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    // The main window with a firmware file chosen, shown and active.
    static void readyToLoad(MainRig& rig) {
        rig.window.startUp("-S");
        const QString path = rig.workDir.filePath("fw.hex");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("S1\r\nS2\r\n");
        file.close();
        // The two lines fail the firmware check: START asks once, and Yes loads them.
        rig.messages.answers.push_back(MessageAnswer::Yes);
        rig.shared.State.FirmwarePath = path;
        rig.shared.State.BlockSize = 110;
        rig.window.setStartEnabled(true);
        rig.window.setSerialNoControlsEnabled(true);
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    }

    std::unique_ptr<Windows> windows_;

private slots:
    void initTestCase() { windows_ = std::make_unique<Windows>(); }
    void cleanupTestCase() { windows_.reset(); }

    void controls_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("labels");
        const int button = QAccessible::Button, check = QAccessible::CheckBox,
                  edit = QAccessible::EditableText, text = QAccessible::StaticText,
                  combo = QAccessible::ComboBox;
        const QStringList none, serial{"Serial I/F"}, lan{"LAN I/F"};
        // clang-format off
        QTest::newRow("CmdStart") << button << "START" << "" << none;
        QTest::newRow("ChkAddSerialNo") << check << "Add Serial No." << "(Lumeo Only)" << none;
        QTest::newRow("TxtSerialNo") << edit << "Serial No." << "(7 to 10 columns)" << QStringList{"Serial No."};
        QTest::newRow("LblFileName") << text << "-----" << "File name:" << none;
        QTest::newRow("PrBarSize") << int(QAccessible::ProgressBar) << "Load progress" << "" << none;
        // A list's name is its current entry on Linux; the description says what it chooses.
        QTest::newRow("CboCOMPort") << combo << " COM1:" << "Serial port" << serial;
        QTest::newRow("CboCOMBaud") << combo << "  19,200bps" << "Baud rate" << serial;
        QTest::newRow("CboCOMParity") << combo << "  None Parity" << "Parity" << serial;
        QTest::newRow("CboCOMBitLen") << combo << "  8 bits length" << "Bit length" << serial;
        QTest::newRow("CboLPTPort") << combo << " LPT1:  (378h)" << "Parallel port" << QStringList{"Parallel I/F"};
        QTest::newRow("TxtLANPort") << edit << "Send Port" << "" << QStringList{"Send Port", "LAN I/F"};
        QTest::newRow("TxtLANPrnIP(0)") << edit << "Printer IP, first octet" << "" << QStringList{"Printer IP", "LAN I/F"};
        QTest::newRow("TxtLANPrnIP(1)") << edit << "Printer IP, second octet" << "" << lan;
        QTest::newRow("TxtLANPrnIP(2)") << edit << "Printer IP, third octet" << "" << lan;
        QTest::newRow("TxtLANPrnIP(3)") << edit << "Printer IP, fourth octet" << "" << lan;
        QTest::newRow("DlgTitle") << int(QAccessible::Dialog) << "Vantello for Orbeka Printers" << "" << none;
        // clang-format on
    }
    void controls() {
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QStringList, labels);
        QObject* object = windows_->find(QTest::currentDataTag());
        QVERIFY(object);
        QAccessibleInterface* iface = accessible(object);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Description), description);
        QCOMPARE(labelsOf(iface), labels);
    }

    // Every control a user can reach has a name of its own, not the title of its frame; a list,
    // named by its entry, has a description besides.
    void everyReachableControlIsNamed_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("main window") << "Main";
        QTest::newRow("interface dialog") << "DlgIFSet";
    }
    void everyReachableControlIsNamed() {
        QFETCH(QString, window);
        auto* shown = qobject_cast<QWidget*>(windows_->find(window));
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QStringList checked, faults;
        walk(accessible(shown), [&](QAccessibleInterface* iface) {
            // Entries inside a list have no object of their own: the entry text is the name.
            const QAccessible::State state = iface->state();
            if (!iface->object() || !state.focusable || state.invisible)
                return;
            const QString id = iface->object()->objectName();
            const QString name = iface->text(QAccessible::Name);
            checked << id;
            if (name.trimmed().isEmpty())
                faults << id + " has no name";
            else if (name == frameTitle(iface->object()))
                faults << id + " is named after its frame";
            if (iface->role() == QAccessible::ComboBox &&
                iface->text(QAccessible::Description).isEmpty())
                faults << id + " has no description";
        });
        shown->hide(); // the windows are shared with the other tests
        QVERIFY(checked.size() >= 3);
        QCOMPARE(faults, QStringList());
    }

    // Tab runs through the frames from left to right, then to the buttons.
    void dialogTabOrder() {
        InterfaceSetting setting = defaults();
        DlgIFSet dialog(setting);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QStringList visited{focusName()};
        for (int i = 0; i < 20 && (visited.size() == 1 || visited.last() != visited.first()); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << focusName();
        }
        QCOMPARE(visited, (QStringList{"OptIF(0)", "CboCOMPort", "CboCOMBaud", "CboCOMParity",
                                       "CboCOMBitLen", "ChkResponse", "CboLPTPort", "ChkVirtualLPT",
                                       "ChkCRSet", "TxtLANPort", "TxtLANPrnIP(0)", "TxtLANPrnIP(1)",
                                       "TxtLANPrnIP(2)", "TxtLANPrnIP(3)", "CmdCancel", "CmdSet",
                                       "OptIF(0)"}));
    }

    void dialogOpensOnTheChosenInterface_data() {
        QTest::addColumn<int>("interface");
        QTest::addColumn<QString>("focused");
        QTest::newRow("serial") << int(InterfaceSerial) << "OptIF(0)";
        QTest::newRow("parallel") << int(InterfaceParallel) << "OptIF(1)";
        QTest::newRow("LAN") << int(InterfaceLan) << "OptIF(3)";
    }
    void dialogOpensOnTheChosenInterface() {
        QFETCH(int, interface);
        QFETCH(QString, focused);
        InterfaceSetting setting = defaults();
        setting.Interface = uint8_t(interface);
        DlgIFSet dialog(setting);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(focusName(), focused);
        const QAccessible::State state = accessible(QApplication::focusWidget())->state();
        QVERIFY(state.focused);
        QVERIFY(state.checked);
    }

    // START pressed from the keyboard: no control takes focus while the load disables them one
    // by one, and START has it back at the end, describing the load's result.
    void startKeepsFocusAndCarriesTheResult_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("result");
        QTest::newRow("loaded") << false << "Time:  0m 1sec.";
        // The error box tells the outcome; no time is shown.
        QTest::newRow("failed") << true << "";
    }
    void startKeepsFocusAndCarriesTheResult() {
        QFETCH(bool, fails);
        QFETCH(QString, result);
        MainRig rig;
        readyToLoad(rig);
        if (fails)
            rig.transport.failSendAt = 2; // the first firmware line
        auto* start = rig.control<QPushButton>("CmdStart");
        start->setFocus();
        QCOMPARE(focusName(), QString("CmdStart"));

        QStringList moves;
        QObject watch;
        connect(qApp, &QApplication::focusChanged, &watch,
                [&](QWidget*, QWidget* now) { moves << (now ? now->objectName() : "none"); });
        QTest::keyClick(start, Qt::Key_Space);

        QCOMPARE(rig.messages.shown.size(), fails ? 2 : 1);
        QCOMPARE(moves, (QStringList{"none", "CmdStart"}));
        QAccessibleInterface* iface = accessible(start);
        QVERIFY(iface->state().focused);
        QCOMPARE(iface->text(QAccessible::Description), result);
        QCOMPARE(rig.control<QLabel>("LblLoadTime")->text(), result);
    }

    // START describes the load time only while the time is on show.
    void resultLeavesStartWithTheLoadTime() {
        MainRig rig;
        readyToLoad(rig);
        auto* start = rig.control<QPushButton>("CmdStart");
        QTest::keyClick(start, Qt::Key_Space);
        QCOMPARE(accessible(start)->text(QAccessible::Description), QString("Time:  0m 1sec."));

        whenModalOpens([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        rig.item("MnuHelpVersion")->trigger();
        QVERIFY(rig.control("LblLoadTime")->isHidden());
        QCOMPARE(accessible(start)->text(QAccessible::Description), QString());
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
