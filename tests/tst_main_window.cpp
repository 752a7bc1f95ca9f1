// The main window as the technician sees it: controls and menus as designed, the start-up
// switches and initial states, the control states as START runs on the fake clock, and the
// close request that a running load refuses.
#include "MainRig.h"
#include "ModalWatch.h"
#include "commands/SerialNumber.h"

#include <QCheckBox>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {
// The full text the label must hold after start-up. Before that it holds only the word
// "Recommendation:", which is what the table of controls expects.
const QString Recommendation =
    "Recommendation:\r\nChange the DIP switches to the default setting before using this "
    "software.  (except the baud rate set for Serial interface.)";

// Caption, text or title of a control, whatever kind it is.
QString captionOf(QWidget* w) {
    // The casts are tried in turn and the first match wins. QAbstractButton covers push buttons
    // and check boxes alike. A control of any other kind, such as the progress bar, gives an empty
    // string, and its table row expects just that.
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return QString();
}

// Hidden takes precedence, so a hidden control is never reported as on or off. isHidden() looks at
// the control's own flag and therefore answers correctly even before the window is shown.
QString shown(QWidget* w) {
    return w->isHidden() ? "hidden" : w->isEnabled() ? "on" : "off";
}

// Menu entries in order: "name caption" or "name -" for a separator, "(hidden)" when hidden.
// What a control showed each time it was painted.
class PaintWatch : public QObject {
public:
    // The watcher is attached for as long as it lives; Qt drops an event filter when the filter
    // object is destroyed. `shows` is called later, at paint time, so whatever it captures must
    // outlive the watcher.
    explicit PaintWatch(QWidget* control, std::function<QString()> shows)
        : shows_(std::move(shows)) {
        control->installEventFilter(this);
    }
    // The filter runs before the control handles the event, so the recorded value is the one about
    // to be drawn. Returning false passes the event on; returning true would stop the control from
    // painting at all.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted << shows_();
        return false;
    }
    // Public so that a test can clear it between steps and attribute later entries to the next
    // step alone.
    QStringList painted;

private:
    std::function<QString()> shows_;
};

// Turns a menu into strings that one list comparison can check for order, names, captions and
// visibility together. A hidden career entry reads "MnuFileCar0 &1) File (hidden)", and a
// separator reads "SepaF1 -".
QStringList entries(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        // For an entry that opens a submenu the name is taken from the submenu itself, as with
        // "MnuSetFMClear F.M. &Clear".
        const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
        QString entry = name + " " + (a->isSeparator() ? QString("-") : a->text());
        if (!a->isVisible())
            entry += " (hidden)";
        out << entry;
    }
    return out;
}
} // namespace

// Every test builds its own MainRig, so nothing carries over from one to the next and their order
// does not matter. The two static helpers stand outside the private slots, because Qt Test would
// otherwise try to run slots as tests.
class TestMainWindow : public QObject {
    Q_OBJECT

    // The controls whose state the load sequence and file selection change, in one line.
    static QString states(MainRig& rig) {
        // Reads the enabled state of each menu's action, which is its entry in the menu bar, and
        // joins the three in the order File, Set, Help, for example "on/on/on".
        auto menus = [&] {
            QStringList m;
            for (const char* name : {"MnuFile", "MnuSet", "MnuHelp"})
                m << (rig.control<QMenu>(name)->menuAction()->isEnabled() ? "on" : "off");
            return m.join('/');
        };
        // The nine values go in through a single arg() call, which fills all the markers in one
        // pass. The string is compared whole, so a change of wording here has to be repeated in
        // every expected state below.
        return QString("start=%1 nowLoading=%2 progress=%3/%4 loadTime=%5 serialNo=%6/%7 "
                       "menus=%8 pointer=%9")
            .arg(shown(rig.control("CmdStart")), shown(rig.control("LblNowLoading")),
                 shown(rig.control("LblProgress")), shown(rig.control("PrBarSize")),
                 shown(rig.control("LblLoadTime")), shown(rig.control("ChkAddSerialNo")),
                 shown(rig.control("TxtSerialNo")), menus(),
                 rig.pointer.hourglass ? "hourglass" : "default");
    }

    // A firmware file selected as file selection would: path, block size, START enabled.
    static void chooseFile(MainRig& rig, const QByteArray& content) {
        // Sets up the state directly instead of going through File > Open, which refuses anything
        // under 39,000 bytes. That lets the load tests work with files of two or three lines.
        const QString path = rig.workDir.filePath("fw.hex");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        rig.shared.State.FirmwarePath = path;
        // Integer division, so a small file adds nothing to the constant: the 8 bytes of
        // "S1\r\nS2\r\n" give 0 + 110 = 110.
        rig.shared.State.BlockSize = static_cast<int32_t>(content.size() / 100 + 110);
        rig.window.setStartEnabled(true);
        rig.window.setSerialNoControlsEnabled(true);
    }

private slots:
    // Each row is tagged with the object name of its control, and the test uses that tag for the
    // lookup. The captions are those of a window on which start-up has not run.
    void controls_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<int>("align"); // horizontal alignment of a label, else 0
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("whiteBox");
        QTest::addColumn<bool>("literalAmp");
        const int L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;
        // clang-format off
        // LblSerialNo labels its box and takes "&" as an access key; its fixed text holds none.
        QTest::newRow("LblFileTitle") << "Client" << "File name:" << QRect(56, 16, 89, 17) << 11.25 << false << false << R << "" << false << true;
        QTest::newRow("LblFileName") << "Client" << "FileName" << QRect(152, 8, 241, 25) << 14.25 << true << true << C << "#ff0000" << true << true;
        QTest::newRow("LblFileSize") << "Client" << "Size" << QRect(272, 40, 121, 17) << 11.25 << false << false << C << "" << false << true;
        // This label and START cover overlapping areas. They can share the space because a running
        // load hides the button while the label is on show.
        QTest::newRow("LblNowLoading") << "Client" << "Now Loading..." << QRect(8, 48, 161, 81) << 24.0 << true << true << C << "#ff0000" << false << true;
        QTest::newRow("CmdStart") << "Client" << "START" << QRect(16, 72, 145, 65) << 20.25 << true << false << 0 << "" << false << false;
        QTest::newRow("FraIF") << "Client" << "Interface" << QRect(184, 64, 217, 113) << 14.25 << false << false << 0 << "" << false << false;
        // Positions are relative to the parent. Inside FraIF at x = 184, this label's 16 puts it
        // at 200 in the client area.
        QTest::newRow("LblSelIF") << "FraIF" << "Interface" << QRect(16, 24, 185, 25) << 12.0 << true << false << C << "" << true << true;
        QTest::newRow("LblSelIFInfo") << "FraIF" << "I/F Information" << QRect(16, 48, 185, 57) << 11.25 << false << false << C << "" << true << true;
        QTest::newRow("LblProgress") << "Client" << "0%" << QRect(48, 128, 129, 17) << 11.25 << false << true << R << "#000000" << false << true;
        QTest::newRow("PrBarSize") << "Client" << "" << QRect(16, 144, 161, 17) << 11.25 << false << false << 0 << "" << false << false;
        // Lies over the progress bar on the same line, y = 144. The bar shows during a load and
        // the time after it, so the two are not on show together.
        QTest::newRow("LblLoadTime") << "Client" << "Load Time" << QRect(8, 144, 177, 17) << 11.25 << false << false << C << "" << false << false;
        QTest::newRow("ChkAddSerialNo") << "Client" << "Add Serial No." << QRect(48, 192, 145, 17) << 11.25 << false << false << 0 << "" << false << false;
        QTest::newRow("LblSerialNo") << "Client" << "Serial No." << QRect(184, 192, 89, 17) << 11.25 << false << false << R << "" << false << false;
        QTest::newRow("TxtSerialNo") << "Client" << "0000000" << QRect(280, 184, 89, 25) << 12.0 << false << false << 0 << "" << false << false;
        QTest::newRow("LblSerialNoColumns1") << "Client" << "(Lumeo Only)" << QRect(56, 208, 145, 17) << 11.25 << false << false << L << "" << false << false;
        QTest::newRow("LblSerialNoColumns0") << "Client" << "(7 to 10 columns)" << QRect(272, 216, 121, 17) << 11.25 << false << false << L << "" << false << false;
        QTest::newRow("LblRecommend") << "Client" << "Recommendation:" << QRect(8, 232, 369, 65) << 11.25 << false << false << L << "" << false << true;
        // clang-format on
    }
    void controls() {
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(QRect, place);
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(int, align);
        QFETCH(QString, colour);
        QFETCH(bool, whiteBox);
        QFETCH(bool, literalAmp);
        MainRig rig;
        // The tag of the current row is the object name; a renamed control fails at the next line
        // rather than being dereferenced as null.
        QWidget* w = rig.window.findChild<QWidget*>(QTest::currentDataTag());
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(captionOf(w), caption);
        QCOMPARE(w->geometry(), place);
        QCOMPARE(w->font().family(), QString("Times New Roman"));
        // Converts points to pixels at 96 dots per inch, independent of the screen in use: 11.25
        // points give 15 pixels, 14.25 give 19 and 20.25 give 27.
        QCOMPARE(w->font().pixelSize(), qRound(points * 96 / 72));
        QCOMPARE(w->font().bold(), bold);
        QCOMPARE(w->font().italic(), italic);
        // Only the horizontal part of a label's alignment is compared, so vertical flags may
        // differ. Other kinds of control have 0 in the table and are skipped.
        if (auto* label = qobject_cast<QLabel*>(w))
            QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), align);
        // An empty colour means that the row makes no statement about it, not that the text has to
        // be black.
        if (!colour.isEmpty())
            QCOMPARE(w->palette().color(QPalette::WindowText).name(), colour);
        // Both conditions count: a white palette colour alone paints nothing unless the widget
        // also fills its own background.
        QCOMPARE(w->autoFillBackground() && w->palette().color(QPalette::Window) == Qt::white,
                 whiteBox);
        // The flag is set only on rows for labels, so the cast below cannot give null. The check
        // overwrites the caption, which is why it comes after the caption comparison; the rig is
        // discarded at the end of the row.
        if (literalAmp) {
            // A mnemonic marker would vanish from the text and leave it as narrow as "RD".
            auto* label = qobject_cast<QLabel*>(w);
            label->setText("RD");
            const int withoutAmpersand = label->sizeHint().width();
            label->setText("R&D");
            QVERIFY(label->sizeHint().width() > withoutAmpersand);
        }
        if (auto* bar = qobject_cast<QProgressBar*>(w)) {
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 100);
        }
        // Ten characters is the upper end of the "(7 to 10 columns)" hint beside the box.
        if (auto* box = qobject_cast<QLineEdit*>(w))
            QCOMPARE(box->maxLength(), 10);
    }

    void window() {
        MainRig rig;
        Main& w = rig.window;
        QCOMPARE(w.windowTitle(), QString("Vantello for Orbeka Printers"));
        QVERIFY(!w.windowIcon().pixmap(32, 32).isNull());
        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        w.show();
        // The sizes below depend on the menu bar's height, which is settled once the window has
        // really been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Client area below the menu bar, tall enough for the recommendation text at the
        // bottom to show whole; the window cannot be resized.
        QWidget* client = w.centralWidget();
        QCOMPARE(client->size(), QSize(407, 305));
        QCOMPARE(client->y(), w.menuBar()->height());
        // Equal minimum and maximum sizes are what makes the window impossible to resize.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(w.size(), QSize(407, 305 + w.menuBar()->height()));
        auto* recommend = rig.control<QLabel>("LblRecommend");
        // The label ends at 232 + 65 = 297, within the client height of 305, and at 8 + 369 = 377,
        // within the width of 407.
        QVERIFY(client->rect().contains(recommend->geometry()));
        // The typeface asked for by name resolves to its metric twin, not a stand-in.
        QCOMPARE(QFontInfo(client->font()).family(), QString("Liberation Serif"));
    }

    // Start-up is not run, so this is the menu as built: the five career entries still carry
    // placeholder text and are hidden together with their separator.
    void menusInOrder() {
        MainRig rig;
        QCOMPARE(rig.window.menuBar()->actions().size(), 3);
        QCOMPARE(rig.window.menuBar()->actions()[0]->text(), QString("&File"));
        QCOMPARE(rig.window.menuBar()->actions()[1]->text(), QString("&Set"));
        QCOMPARE(rig.window.menuBar()->actions()[2]->text(), QString("&Help"));
        QCOMPARE(entries(rig.control<QMenu>("MnuFile")),
                 (QStringList{"MnuFileOpen &Open ...", "SepaF1 -", "MnuFileCar0 &1) File (hidden)",
                              "MnuFileCar1 &2) File (hidden)", "MnuFileCar2 &3) File (hidden)",
                              "MnuFileCar3 &4) File (hidden)", "MnuFileCar4 &5) File (hidden)",
                              "SepaFC - (hidden)", "MnuFileExit E&xit"}));
        QCOMPARE(entries(rig.control<QMenu>("MnuSet")),
                 (QStringList{"MnuSetIF &Interface ...", "SepaS1 -", "MnuSetFMClear F.M. &Clear",
                              "SepaS2 -", "MnuSetClrCar Clear C&areer"}));
        QCOMPARE(entries(rig.control<QMenu>("MnuSetFMClear")),
                 (QStringList{"MnuSetFMClearNVBI NV &Bit Image", "MnuSetFMClearNVUser NV &User"}));
        QCOMPARE(entries(rig.control<QMenu>("MnuHelp")),
                 (QStringList{"MnuHelpVersion &Version information ...", "SepaH1 -",
                              "MnuHelpLoadSN &Load only Serial No."}));
        QVERIFY(rig.item("MnuHelpLoadSN")->isCheckable());
        QVERIFY(!rig.item("MnuHelpLoadSN")->isChecked());
    }

    // The argument string counts as a whole: "-s" or "-E" alone takes effect, while "-S -E"
    // together switches nothing on. Case is ignored for the letter, but a slash does not replace
    // the dash. "-E" also brings in what "-S" shows.
    void switches_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("serialNoGroup");
        QTest::addColumn<bool>("clearCareer");
        QTest::newRow("none") << "" << false << false;
        QTest::newRow("-s in lower case") << "-s" << true << false;
        QTest::newRow("-E") << "-E" << true << true;
        QTest::newRow("both switches") << "-S -E" << false << false;
        QTest::newRow("slash for the dash") << "/S" << false << false;
    }
    void switches() {
        QFETCH(QString, arguments);
        QFETCH(bool, serialNoGroup);
        QFETCH(bool, clearCareer);
        MainRig rig;
        rig.window.startUp(arguments);
        // Hidden has to be the opposite of the expected flag, hence the inequality. The name is
        // passed along so that a failure tells which of the five controls is wrong.
        for (const char* name : {"ChkAddSerialNo", "LblSerialNoColumns0", "LblSerialNoColumns1",
                                 "LblSerialNo", "TxtSerialNo"})
            QVERIFY2(rig.control(name)->isHidden() != serialNoGroup, name);
        // Each separator has to follow the item it sets apart; otherwise a menu would end in a
        // stray line when the item is hidden.
        QCOMPARE(rig.item("SepaH1")->isVisible(), serialNoGroup);
        QCOMPARE(rig.item("MnuHelpLoadSN")->isVisible(), serialNoGroup);
        QCOMPARE(rig.item("SepaS2")->isVisible(), clearCareer);
        QCOMPARE(rig.item("MnuSetClrCar")->isVisible(), clearCareer);
    }

    void initialStatesAfterStartUp() {
        MainRig rig;
        // LAN and Busy are set on purpose to values that start-up must replace. Had they been left
        // alone, the checks below could pass without start-up doing anything.
        rig.shared.Setting.Interface = InterfaceLan; // start-up puts the defaults in force
        rig.shared.State.Busy = FlagSet;
        rig.window.startUp("-E");

        QVERIFY(!rig.window.isVisible()); // the caller shows it
        auto* recommend = rig.control<QLabel>("LblRecommend");
        QCOMPARE(recommend->text(), Recommendation);
        // Measures the wrapped text at the label's real width, so the full recommendation must fit
        // into the label's height without being cut off.
        QVERIFY(recommend->heightForWidth(recommend->width()) <= recommend->height());
        QCOMPARE(rig.control<QLabel>("LblFileName")->text(), QString("-----"));
        QVERIFY(rig.control("LblFileSize")->isHidden());
        // The expected number is derived from today's date, in place of the "0000000" the box is
        // built with.
        QCOMPARE(rig.control<QLineEdit>("TxtSerialNo")->text(),
                 Default_Serial_No(QDate::currentDate()));
        QCOMPARE(states(rig), QString("start=off nowLoading=hidden progress=hidden/hidden "
                                      "loadTime=hidden serialNo=off/off menus=on/on/on "
                                      "pointer=default"));
        QVERIFY(!rig.item("MnuHelpLoadSN")->isChecked());
        // The rig's folder holds no settings file, so there are no careers to list. The first
        // entry, the last one and the separator stand for the whole group.
        for (const char* name : {"MnuFileCar0", "MnuFileCar4", "SepaFC"})
            QVERIFY2(!rig.item(name)->isVisible(), name);

        QVERIFY(!isSet(rig.shared.State.Starting));
        QVERIFY(!isSet(rig.shared.State.Busy));
        // The cast gives both sides of the comparison one type, which QCOMPARE requires.
        QCOMPARE(rig.shared.Setting.Interface, uint8_t(InterfaceSerial));
        QCOMPARE(QDir(rig.shared.State.AppDir).canonicalPath(),
                 QDir(rig.workDir.path()).canonicalPath());
        // The serial line settings of the interface in force are applied, its link is closed
        // once and the port access shut down last; nothing is sent or shown.
        QCOMPARE(rig.transport.steps,
                 (QStringList{"apply line settings", "close", "shut port access down"}));
        QVERIFY(rig.messages.shown.isEmpty());
        // The title dialog has closed itself after its wait.
        QVERIFY(!rig.window.findChild<QDialog*>());
        // The title's wait is measured on the rig's clock, with 1000.0 taken as its reading at the
        // start: at least one second must have gone by on it.
        QVERIFY(rig.clock.now() - 1000.0 >= 1.0);
    }

    // Takes a snapshot of the controls at every send, because the states during a load exist only
    // while the click on START is being handled and are gone once it returns.
    void controlStatesAsStartRuns() {
        MainRig rig;
        rig.window.startUp("-S");
        rig.window.show();
        const QString noFile = states(rig);
        QCOMPARE(noFile, QString("start=off nowLoading=hidden progress=hidden/hidden "
                                 "loadTime=hidden serialNo=off/off menus=on/on/on "
                                 "pointer=default"));

        // Two lines fail the firmware check (and its size): START asks, and Yes loads them.
        chooseFile(rig, "S1\r\nS2\r\n");
        // The answer has to be waiting before START is clicked, since the question is put and
        // answered inside that click.
        rig.messages.answers.push_back(MessageAnswer::Yes);
        QCOMPARE(states(rig), QString("start=on nowLoading=hidden progress=hidden/hidden "
                                      "loadTime=hidden serialNo=on/on menus=on/on/on "
                                      "pointer=default"));

        QStringList seen;
        QString progressAtFirstLine;
        // Runs in the middle of each send, numbered from 1. Sends 1 and 2 belong to the opening
        // and send 3 is the first firmware line, so the progress is read there, before any line
        // has been completed.
        rig.transport.onSend = [&](int n) {
            seen << states(rig);
            if (n == 3)
                progressAtFirstLine =
                    rig.control<QLabel>("LblProgress")->text() + " " +
                    QString::number(rig.control<QProgressBar>("PrBarSize")->value());
        };
        // Does not return until the load has run to its end, so every entry of `seen` is in place
        // for the checks that follow.
        QTest::mouseClick(rig.control("CmdStart"), Qt::LeftButton);

        // CR and LP while opening, then the two lines while loading.
        const QString opening("start=off nowLoading=hidden progress=hidden/hidden "
                              "loadTime=hidden serialNo=off/off menus=off/off/off "
                              "pointer=hourglass");
        const QString loading("start=hidden nowLoading=on progress=on/on "
                              "loadTime=hidden serialNo=off/off menus=off/off/off "
                              "pointer=hourglass");
        // One entry per send: two while opening, with START still in view but off, and two while
        // loading, when the label and the progress bar have taken its place.
        QCOMPARE(seen, (QStringList{opening, opening, loading, loading}));
        QCOMPARE(progressAtFirstLine, QString("0% 0"));
        // Back to File chosen, with the time of the load on show.
        QCOMPARE(states(rig), QString("start=on nowLoading=hidden progress=hidden/hidden "
                                      "loadTime=on serialNo=on/on menus=on/on/on "
                                      "pointer=default"));
        QCOMPARE(rig.control<QLabel>("LblLoadTime")->text(), QString("Time:  0m 1sec."));
        // The question about the firmware is the only message; a load that succeeds ends without
        // one.
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].id, MessageId::LoadUnsoundFirmware);
    }

    // A progress step reaches the screen from the event loop a few milliseconds later, inside
    // the pacing wait that follows the line's send: the event pass right after the send paints
    // nothing, so the repaint's round trip to the display server stays off the pace of the
    // lines.
    void progressStepPaintedInsideTheLinesWait() {
        MainRig rig;
        rig.window.startUp("");
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        auto* caption = rig.control<QLabel>("LblProgress");
        auto* bar = rig.control<QProgressBar>("PrBarSize");
        // Each watcher notes the value its own control holds at the moment of painting, so a
        // repaint with an outdated value would show up too.
        PaintWatch captionPaints(caption, [caption] { return caption->text(); });
        PaintWatch barPaints(bar, [bar] { return QString::number(bar->value()); });
        // The starting values are set before the controls are shown, so the first paint already
        // carries 0% and 0.
        rig.window.setProgressCaption("0%");
        rig.window.progressChanged(0);
        rig.window.setProgressVisible(true);
        // Keeps running the event loop until the paint arrives or the time limit passes. value(0)
        // gives an empty string while the list is still empty, where plain indexing would fail.
        QTRY_COMPARE(captionPaints.painted.value(0), QString("0%"));
        QTRY_COMPARE(barPaints.painted.value(0), QString("0"));
        // Drops the paints of the 0% step; without this, value(0) further down would keep
        // returning them.
        captionPaints.painted.clear();
        barPaints.painted.clear();

        rig.window.setProgressCaption(" 7%");
        rig.window.progressChanged(7);
        // Stands for the single event pass right after a send. The new values are already set in
        // the controls, but neither may have been painted yet.
        QCoreApplication::processEvents();
        QCOMPARE(captionPaints.painted, QStringList());
        QCOMPARE(barPaints.painted, QStringList());
        // The same paints must then follow from the event loop alone, with no further call on the
        // window.
        QTRY_COMPARE(captionPaints.painted.value(0), QString(" 7%"));
        QTRY_COMPARE(barPaints.painted.value(0), QString("7"));
    }

    void closeRefusedWhileBusy() {
        MainRig rig;
        rig.window.startUp("");
        rig.window.show();
        chooseFile(rig, "S1\r\nS2\r\nS3\r\n");
        rig.messages.answers.push_back(MessageAnswer::Yes); // to the firmware check's question
        // Starts at the wrong outcome, so the test fails if the third send never happens and the
        // close is never tried.
        bool closedDuringLoad = true;
        // Asks for the close from inside a send, while the click on START is still being handled
        // and the load is under way. close() returns false when the window turns the request down.
        rig.transport.onSend = [&](int n) {
            if (n == 3) // the first line: the close box is clicked
                closedDuringLoad = rig.window.close();
        };
        QTest::mouseClick(rig.control("CmdStart"), Qt::LeftButton);

        QVERIFY(!closedDuringLoad);
        QVERIFY(rig.window.isVisible());
        const QString ini = rig.workDir.filePath("Vantello.ini");
        // The settings are written on a close that goes through, so a refused one must leave no
        // file behind.
        QVERIFY(!QFile::exists(ini));
        // The load went on as if nothing had happened.
        QCOMPARE(rig.transport.sends.size(), 5);
        // The five sends are CR, LP and the three lines. The last line being among them shows that
        // the refused close cut nothing short.
        QCOMPARE(rig.transport.sends.last().bytes, QByteArray("S3\r\n"));
        QCOMPARE(rig.control<QLabel>("LblLoadTime")->text(), QString("Time:  0m 1sec."));
        QCOMPARE(rig.messages.shown.size(), 1); // the question only

        // Idle again: File > Exit closes the window and writes the settings.
        rig.item("MnuFileExit")->trigger();
        // The same request is accepted once the load is over, which shows that the refusal came
        // from the running load and left nothing blocked.
        QVERIFY(!rig.window.isVisible());
        QVERIFY(QFile::exists(ini));
    }

    // Two triggers bring the mark back to where it began. Unlike File > Open or Clear Career, this
    // item must leave the time of the last load on show and unchanged.
    void loadOnlySerialNoToggles() {
        MainRig rig;
        auto* loadTime = rig.control<QLabel>("LblLoadTime");
        rig.window.setLoadTimeCaption("Time:  0m 6sec.");
        QAction* mark = rig.item("MnuHelpLoadSN");
        QVERIFY(!mark->isChecked());
        mark->trigger();
        QVERIFY(mark->isChecked());
        mark->trigger();
        QVERIFY(!mark->isChecked());
        QVERIFY(!loadTime->isHidden());
        QCOMPARE(loadTime->text(), QString("Time:  0m 6sec."));
    }

    void versionInformationOpensTheVersionBox() {
        MainRig rig;
        const double before = rig.clock.now();
        // Both start at the opposite of what is expected, so the test also fails if no dialog
        // opens and the callback never runs.
        bool closeShown = false, timerRunning = true;
        // Armed before the trigger, which blocks until the box closes. With Close on show and the
        // timer at rest, the box waits for the user instead of closing itself as it does at
        // start-up.
        whenModalOpens([&](QWidget* dialog) {
            closeShown = !dialog->findChild<QPushButton*>("CmdClose")->isHidden();
            timerRunning = dialog->findChild<QTimer*>("TmrTitle")->isActive();
            // Ends the dialog from the keyboard; this is also what lets the trigger return.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        rig.item("MnuHelpVersion")->trigger();
        QVERIFY(closeShown);
        QVERIFY(!timerRunning);
        // An exact comparison of doubles is sound here, because the clock must not have moved at
        // all.
        QCOMPARE(rig.clock.now(), before); // no settings read, no wait
        QVERIFY(rig.control("LblLoadTime")->isHidden());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
