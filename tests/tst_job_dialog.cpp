// The station's job dialog as a person uses it: a job made and edited through its controls and
// the job file that Save writes, the firmware approved from the file chosen, printers added with
// one click from a captured port listing or typed as a LAN address, a password that never
// reaches the file, and a locked job that refuses edits until a person unlocks it.
#include "FakeFileDialog.h"
#include "FileBytes.h"
#include "ModalWatch.h"
#include "desk/JobDialog.h"
#include "sim/SampleFirmware.h"
#include "station/JobFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The one control of the dialog with the accessible name.
template <class W> W* control(QWidget* dialog, const QString& name) {
    W* found = nullptr;
    for (W* w : dialog->findChildren<W*>())
        if (w->accessibleName() == name) {
            if (found)
                qWarning("two controls are named %s", qPrintable(name));
            found = w;
        }
    if (!found)
        qWarning("no control is named %s", qPrintable(name));
    return found;
}

QLineEdit* field(QWidget* dialog, const QString& name) {
    return control<QLineEdit>(dialog, name);
}

void press(QWidget* dialog, const QString& name) {
    control<QAbstractButton>(dialog, name)->click();
}

QString message(QWidget* dialog) {
    return control<QLabel>(dialog, QStringLiteral("Message"))->text();
}

// The names of the buttons and text fields a person can use now.
QStringList editable(QWidget* dialog) {
    QStringList names;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) && w->isEnabled())
            names << w->accessibleName();
    return names;
}

// What "ports" finds on a station with every kind of printer port.
QList<PortEntry> capturedPorts() {
    const auto port = [](const char* kind, const char* device, const char* windowName = "") {
        PortEntry entry;
        entry.kind = kind;
        entry.device = device;
        entry.windowName = windowName;
        return entry;
    };
    PortEntry adapter = port("serial", "/dev/ttyUSB0");
    adapter.aliases = {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"};
    adapter.usbAdapter = true;
    PortEntry usb = port("usb", "/dev/usb/lp0");
    usb.usbDeviceId = "MFG:Orbeka;CMD:ESC/POS;MDL:RP-80;CLS:PRINTER;";
    usb.usbSerial = "RP80-0042";
    usb.usbPortPath = "1-1.2";
    usb.usbName = "RP80-0042";
    PortEntry usbWithoutSerial = port("usb", "/dev/usb/lp1");
    usbWithoutSerial.usbPortPath = "1-1.3";
    usbWithoutSerial.usbName = "1-1.3";
    return {adapter,
            port("serial", "/dev/ttyS0", "COM1"),
            port("parallel", "/dev/lp0", "LPT1:"),
            port("ppdev", "/dev/parport0", "LPT1 (378h)"),
            usb,
            usbWithoutSerial};
}

const QString AdapterById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
const QString AddUsb = "Add usb /dev/usb/lp0, device ID MFG:Orbeka;CMD:ESC/POS;MDL:RP-80;"
                       "CLS:PRINTER;, serial number RP80-0042, USB port 1-1.2";
const QString AddAdapter = "Add serial /dev/ttyUSB0, also " + AdapterById;

// A job that saves as it stands.
StationJob savableJob(const QString& firmware) {
    StationJob job;
    job.firmware = firmware;
    job.firmwareCrc32 = "0A1B2C3D";
    job.ledger = "/srv/ledger/line3.jsonl";
    job.links = {{StationLinkKind::Lan, "10.0.0.21:9100", {}, false},
                 {StationLinkKind::Serial, "/dev/ttyUSB0", "115200,N,8,1", true}};
    return job;
}
} // namespace

class TestJobDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString firmware_;
    QString crc32_;
    FakeFileDialog files_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    std::unique_ptr<JobDialog> dialog(const StationJob& job, const QString& jobPath) {
        auto made =
            std::make_unique<JobDialog>(job, jobPath, files_, [] { return capturedPorts(); });
        made->show();
        return made;
    }

private slots:
    void initTestCase() {
        const SampleFirmware sample = makeSampleFirmware(16384);
        firmware_ = path("RP-80 2.15.hex");
        QVERIFY(write(firmware_, sample.text));
        crc32_ = QStringLiteral("%1").arg(sample.crc32, 8, 16, QLatin1Char('0')).toUpper();
    }

    void init() { files_ = FakeFileDialog(); }

    void madeThroughTheDialogAndReopened() {
        const QString jobPath = path("line3.vjob");
        auto made = dialog({}, jobPath);
        files_.answers.push_back({firmware_, "RP-80 2.15.hex"});
        press(made.get(), "Choose the firmware file");
        QCOMPARE(files_.showings.size(), 1);
        QCOMPARE(field(made.get(), "Firmware file")->text(), firmware_);
        QCOMPARE(field(made.get(), "Approved image CRC-32")->text(), crc32_);
        QTest::keyClicks(field(made.get(), "Ledger"), path("ledger.jsonl"));
        QTest::keyClicks(field(made.get(), "Series"), "26C0001");
        QTest::keyClicks(field(made.get(), "Log file"), path("results.jsonl"));
        QTest::keyClicks(field(made.get(), "LAN address"), "10.0.0.21");
        QTest::keyClick(field(made.get(), "LAN address"), Qt::Key_Return);
        // Return added the address and pressed no button of the dialog.
        QCOMPARE(files_.showings.size(), 1);
        QVERIFY(made->isVisible());
        QTest::keyClicks(field(made.get(), "LAN address"), "10.0.0.22:9101");
        press(made.get(), "Add LAN address");
        press(made.get(), "Find printers");
        press(made.get(), AddAdapter);
        press(made.get(), AddUsb);
        QLineEdit* line = field(made.get(), "Serial line of " + AdapterById);
        QCOMPARE(line->text(), "19200,N,8,1");
        line->selectAll();
        QTest::keyClicks(line, "115200,E,7,1");
        press(made.get(), "Start when plugged in: usb RP80-0042");
        press(made.get(), "Remove lan 10.0.0.21:9100");
        press(made.get(), "Save");

        QCOMPARE(made->result(), int(QDialog::Accepted));
        const QByteArray text = contents(jobPath);
        QCOMPARE(text, QStringLiteral("vantello-station job 1\n"
                                      "firmware = %1\n"
                                      "firmware-crc32 = %2\n"
                                      "ledger = %3\n"
                                      "series = 26C0001\n"
                                      "log = %4\n"
                                      "locked = no\n"
                                      "link = lan 10.0.0.22:9101\n"
                                      "link = serial %5 115200,E,7,1\n"
                                      "link = usb RP80-0042 when-plugged\n")
                           .arg(firmware_, crc32_, path("ledger.jsonl"), path("results.jsonl"),
                                AdapterById)
                           .toUtf8());

        // Opened again and saved elsewhere untouched: the same job, byte for byte.
        const JobRead read = readJobFile(jobPath);
        QVERIFY2(read.job, qPrintable(read.error));
        auto reopened = dialog(*read.job, path("copy.vjob"));
        QCOMPARE(field(reopened.get(), "Approved image CRC-32")->text(), crc32_);
        QCOMPARE(field(reopened.get(), "Serial line of " + AdapterById)->text(), "115200,E,7,1");
        QVERIFY(control<QCheckBox>(reopened.get(), "Start when plugged in: usb RP80-0042")
                    ->isChecked());
        press(reopened.get(), "Save");
        QCOMPARE(contents(path("copy.vjob")), text);
    }

    void refusalsShownAndNothingWritten() {
        const QString jobPath = path("refused.vjob");
        auto made = dialog(savableJob(firmware_), jobPath);

        // A file that fails the firmware check cannot be approved: the job keeps its firmware.
        const QString broken = path("broken.hex");
        QVERIFY(write(broken, "S2140000000102030405060708090A0B0C0D0E0F10FF\r\n"));
        files_.answers.push_back({broken, "broken.hex"});
        press(made.get(), "Choose the firmware file");
        QVERIFY2(message(made.get()).startsWith(broken + " cannot be the approved firmware: "),
                 qPrintable(message(made.get())));
        QCOMPARE(field(made.get(), "Firmware file")->text(), firmware_);
        QCOMPARE(made->job().firmwareCrc32, "0A1B2C3D");

        // The job file's own refusal, word for word.
        field(made.get(), "Ledger")->clear();
        press(made.get(), "Save");
        QCOMPARE(message(made.get()), "The job names no ledger.");
        QVERIFY(made->isVisible());
        QVERIFY(!QFile::exists(jobPath));

        field(made.get(), "Job file")->clear();
        press(made.get(), "Save");
        QCOMPARE(message(made.get()), "Name the job file to save the job in.");
    }

    void oneClickAddOfEveryPortKind() {
        auto made = dialog({}, {});
        press(made.get(), "Find printers");
        QCOMPARE(message(made.get()), "6 printer ports found.");
        const QStringList adds{
            AddAdapter,
            "Add serial /dev/ttyS0, COM1",
            "Add lpt /dev/lp0, LPT1:",
            "Add parport /dev/parport0, LPT1 (378h)",
            AddUsb,
            "Add usb /dev/usb/lp1, device ID -, serial number -, USB port 1-1.3"};
        for (const QString& add : adds)
            press(made.get(), add);
        press(made.get(), AddUsb);
        QCOMPARE(message(made.get()), "usb RP80-0042 is a link of the job already.");
        const QList<StationLink> expected{
            {StationLinkKind::Serial, AdapterById, "19200,N,8,1", false},
            {StationLinkKind::Serial, "/dev/ttyS0", "19200,N,8,1", false},
            {StationLinkKind::Lpt, "/dev/lp0", {}, false},
            {StationLinkKind::Parport, "/dev/parport0", {}, false},
            {StationLinkKind::Usb, "RP80-0042", {}, false},
            {StationLinkKind::Usb, "1-1.3", {}, false}};
        QCOMPARE(made->job().links, expected);
        // Only USB and serial printers can start when plugged in.
        QCOMPARE(made->findChildren<QCheckBox*>().size(), 4);
    }

    void lanAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("device"); // "" when refused
        QTest::newRow("the default port") << " 10.0.0.21 "
                                          << "10.0.0.21:9100";
        QTest::newRow("a port of its own") << "10.0.0.21:9101"
                                           << "10.0.0.21:9101";
        QTest::newRow("no IPv4 address") << "10.0.0.300"
                                         << "";
        QTest::newRow("a port out of range") << "10.0.0.21:70000"
                                             << "";
        QTest::newRow("a host name") << "printer3.plant"
                                     << "";
    }

    void lanAddress() {
        QFETCH(QString, typed);
        QFETCH(QString, device);
        auto made = dialog({}, {});
        QTest::keyClicks(field(made.get(), "LAN address"), typed);
        press(made.get(), "Add LAN address");
        if (device.isEmpty()) {
            QVERIFY(made->job().links.isEmpty());
            QCOMPARE(
                message(made.get()),
                QStringLiteral("Not added: bad printer address %1 (IPv4 HOST[:PORT]).").arg(typed));
            QCOMPARE(field(made.get(), "LAN address")->text(), typed);
            return;
        }
        QCOMPARE(made->job().links,
                 QList<StationLink>({{StationLinkKind::Lan, device, {}, false}}));
        QVERIFY(field(made.get(), "LAN address")->text().isEmpty());
    }

    void ledgerPasswordNeverWritten_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("withoutPassword");
        QTest::newRow("URI") << "postgresql://station:s3cret@db.plant.example/vantello"
                             << "postgresql://station:***@db.plant.example/vantello"
                             << "postgresql://station@db.plant.example/vantello";
        QTest::newRow("URI, percent-encoded")
            << "postgresql://station:s3%63ret@db.plant.example/vantello?sslmode=require"
            << "postgresql://station:***@db.plant.example/vantello?sslmode=require"
            << "postgresql://station@db.plant.example/vantello?sslmode=require";
        QTest::newRow("parameter") << "postgresql://db.plant.example/vantello?password=s3cret"
                                   << "postgresql://db.plant.example/vantello?password=***"
                                   << "postgresql://db.plant.example/vantello";
    }

    void ledgerPasswordNeverWritten() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, withoutPassword);
        const QString jobPath = path("database.vjob");
        QFile::remove(jobPath);
        StationJob job = savableJob(firmware_);
        job.ledger.clear();
        auto made = dialog(job, jobPath);
        QLineEdit* ledger = field(made.get(), "Ledger");
        QTest::keyClicks(ledger, typed);
        QTest::keyClick(ledger, Qt::Key_Return);
        QCOMPARE(ledger->text(), shown);
        QVERIFY(message(made.get()).startsWith("A job never keeps the ledger's password"));
        QVERIFY(!made->job().ledger.contains("s3"));

        press(made.get(), "Save");
        QVERIFY(!QFile::exists(jobPath));
        QVERIFY(!message(made.get()).contains("s3"));

        ledger->setText(withoutPassword);
        press(made.get(), "Save");
        QCOMPARE(readJobFile(jobPath).job->ledger, withoutPassword);
    }

    void lockedJobRefusesEditsUntilUnlocked() {
        const QString jobPath = path("locked.vjob");
        StationJob job = savableJob(firmware_);
        job.locked = true;
        auto made = dialog(job, jobPath);
        press(made.get(), "Find printers");
        QCOMPARE(message(made.get()), "The job is locked: unlock it to change it.");

        // Every control that edits the job is out of reach; Unlock, Save and Close are not.
        const QStringList free{"Unlock", "Save", "Close"};
        QCOMPARE(editable(made.get()), free);
        QTest::keyClicks(field(made.get(), "Ledger"), "x");
        QCOMPARE(made->job(), job);

        // Unlock asks first; No leaves the job locked.
        QString asked;
        whenModalOpens([&asked](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            asked = box->windowTitle() + " | " + box->text();
            box->button(QMessageBox::No)->click();
        });
        press(made.get(), "Unlock");
        QCOMPARE(asked, "Unlock the job | Unlock this job so that its settings can be changed? "
                        "Lock it again before the line runs.");
        QCOMPARE(editable(made.get()), free);

        whenModalOpens([](QWidget* modal) {
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
        });
        press(made.get(), "Unlock");
        QVERIFY(editable(made.get()).contains("Ledger"));
        QVERIFY(editable(made.get()).contains("Remove lan 10.0.0.21:9100"));
        press(made.get(), "Remove lan 10.0.0.21:9100");
        press(made.get(), "Save");
        QVERIFY(contents(jobPath).contains("locked = no\n"));

        // Locked again without a question, and saved locked.
        auto again = dialog(*readJobFile(jobPath).job, jobPath);
        press(again.get(), "Lock");
        QCOMPARE(editable(again.get()), QStringList({"Unlock", "Save", "Close"}));
        press(again.get(), "Save");
        QVERIFY(contents(jobPath).contains("locked = yes\n"));
    }

    void everyControlNamedAndReachableByKeyboard() {
        auto made = dialog(savableJob(firmware_), {});
        press(made.get(), "Find printers");
        QCoreApplication::processEvents(); // rows added to a shown dialog show from the queue
        QStringList chain;
        for (QWidget* w = made->nextInFocusChain(); w != made.get(); w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(made.get()))
                chain << w->accessibleName();
        QStringList expected{"Job file",
                             "Firmware file",
                             "Choose the firmware file",
                             "Approved image CRC-32",
                             "Ledger",
                             "Series",
                             "Log file",
                             "Remove lan 10.0.0.21:9100",
                             "Serial line of /dev/ttyUSB0",
                             "Start when plugged in: serial /dev/ttyUSB0",
                             "Remove serial /dev/ttyUSB0",
                             "LAN address",
                             "Add LAN address",
                             "Find printers"};
        for (const QString& add : {AddAdapter, QStringLiteral("Add serial /dev/ttyS0, COM1")})
            expected << add;
        QCOMPARE(chain.mid(0, expected.size()), expected);
        QCOMPARE(chain.mid(chain.size() - 4), QStringList({"Message", "Lock", "Save", "Close"}));
        QCOMPARE(chain.size(), expected.size() + 4 + 4);
        QVERIFY(!chain.contains(QString()));
    }
};

QTEST_MAIN(TestJobDialog)
#include "tst_job_dialog.moc"
