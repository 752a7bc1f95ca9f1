/*
 * Edits a copy of a station job and writes it to a job file. The firmware, its CRC-32, the links
 * and the lock live in job_ and change as the person acts, while the ledger, series, log and path
 * stay in their text fields until job() and path() read them. Adding or removing a link rebuilds
 * the link rows from job_.links, and a search rebuilds the rows of found ports; both end by
 * setting the tab order anew. Nothing reaches the disk before save(), which accepts the dialog
 * only once the file is written. Results and refusals go to the status line through say().
 */
#include "desk/JobDialog.h"

#include "core/FileDialog.h"
#include "production/PgConnectionString.h"
#include "station/JobFile.h"
#include "station/PortLinks.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Made without a parent: the layout the field is added to hands it to the widget that layout
// belongs to, which then owns it.
QLineEdit* lineEdit(const QString& text, const QString& accessibleName) {
    auto* edit = new QLineEdit(text);
    edit->setAccessibleName(accessibleName);
    return edit;
}

// Return in a text field never presses a button of the dialog (Return in the LAN address
// field adds the address, and nothing is saved by accident).
QPushButton* button(const QString& text, const QString& accessibleName) {
    auto* pushButton = new QPushButton(text);
    pushButton->setAccessibleName(accessibleName);
    pushButton->setAutoDefault(false);
    return pushButton;
}

// Joins the kind and the device, the same pair addLink() compares, so two links of one job that
// were added here never share a name in a message or an accessible name.
QString linkName(const StationLink& link) {
    return linkKindName(link.kind) + u' ' + link.device;
}

// Replaces rows, and their controls' place in the tab order, with an empty grid. The old rows
// leave the dialog at once and are deleted once the event that may have come from one of their
// buttons (Remove) is over.
QGridLayout* freshRows(QWidget*& rows, QList<QWidget*>& focus) {
    if (rows) {
        // Taking the parent away hides the old rows and drops them from their layout now;
        // deleteLater() alone would leave them beside the new ones until the event loop runs
        // again.
        rows->setParent(nullptr);
        rows->deleteLater();
    }
    rows = new QWidget;
    // The list points at controls inside the old rows, so it is emptied before they are deleted;
    // orderTabs() would otherwise follow dangling pointers.
    focus.clear();
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins({});
    return grid;
}

bool canStartWhenPlugged(const StationLink& link) {
    return link.kind == StationLinkKind::Usb || link.kind == StationLinkKind::Serial;
}
} // namespace

JobDialog::JobDialog(const StationJob& job, const QString& path, FileDialog& files,
                     PortLister ports, QWidget* parent)
    : QDialog(parent), files_(files), ports_(std::move(ports)), job_(job) {
    setWindowTitle(QStringLiteral("Station job"));

    // Everything the lock protects goes into this one widget, so setLocked() can disable it all at
    // once, link rows made later included. The status line and the Lock, Save and Close buttons
    // stay outside and keep working on a locked job.
    editor_ = new QWidget;
    auto* form = new QFormLayout;
    path_ = lineEdit(path, QStringLiteral("Job file"));
    form->addRow(QStringLiteral("&Job file:"), path_);
    form->addRow(QStringLiteral("&Firmware file:"), makeFirmwareRow());
    crc32_ = lineEdit(job.firmwareCrc32, QStringLiteral("Approved image CRC-32"));
    crc32_->setReadOnly(true);
    form->addRow(QStringLiteral("Approved image &CRC-32:"), crc32_);
    ledger_ = lineEdit(job.ledger, QStringLiteral("Ledger"));
    ledger_->setPlaceholderText(QStringLiteral("a ledger file, or postgresql://user@host/db"));
    // The signal comes when the field loses the focus or Return is pressed, so the text is not
    // rewritten while it is being typed.
    connect(ledger_, &QLineEdit::editingFinished, this, &JobDialog::maskLedgerPassword);
    form->addRow(QStringLiteral("&Ledger:"), ledger_);
    series_ = lineEdit(job.series, QStringLiteral("Series"));
    series_->setPlaceholderText(QStringLiteral("optional: the series' first number"));
    form->addRow(QStringLiteral("&Series:"), series_);
    log_ = lineEdit(job.log, QStringLiteral("Log file"));
    log_->setPlaceholderText(QStringLiteral("optional: each printer's record is appended"));
    form->addRow(QStringLiteral("L&og file:"), log_);

    auto* linksGroup = new QGroupBox(QStringLiteral("Printer links"));
    linksGroup->setAccessibleName(QStringLiteral("Printer links"));
    linksBox_ = new QVBoxLayout(linksGroup);
    auto* lanRow = new QHBoxLayout;
    lan_ = lineEdit({}, QStringLiteral("LAN address"));
    lan_->setPlaceholderText(QStringLiteral("10.0.0.21 or 10.0.0.21:9100"));
    addLan_ = button(QStringLiteral("&Add"), QStringLiteral("Add LAN address"));
    auto* lanLabel = new QLabel(QStringLiteral("LAN &address:"));
    lanLabel->setBuddy(lan_);
    lanRow->addWidget(lanLabel);
    lanRow->addWidget(lan_, 1);
    lanRow->addWidget(addLan_);
    linksBox_->addLayout(lanRow);
    connect(addLan_, &QPushButton::clicked, this, &JobDialog::addLan);
    connect(lan_, &QLineEdit::returnPressed, this, &JobDialog::addLan);

    auto* foundGroup = new QGroupBox(QStringLiteral("Printers on this machine"));
    foundGroup->setAccessibleName(QStringLiteral("Printers on this machine"));
    foundBox_ = new QVBoxLayout(foundGroup);
    findPrinters_ = button(QStringLiteral("Find &printers"), QStringLiteral("Find printers"));
    foundBox_->addWidget(findPrinters_, 0, Qt::AlignLeft);
    connect(findPrinters_, &QPushButton::clicked, this, &JobDialog::findPrinters);

    auto* editorLayout = new QVBoxLayout(editor_);
    editorLayout->setContentsMargins({});
    editorLayout->addLayout(form);
    editorLayout->addWidget(linksGroup);
    editorLayout->addWidget(foundGroup);

    status_ = new QLabel;
    status_->setAccessibleName(QStringLiteral("Message"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // In the tab order, so that a keyboard or screen-reader user can read why something was
    // refused.
    status_->setFocusPolicy(Qt::TabFocus);

    // Left blank here because setLocked() gives the button its text and accessible name, at the
    // end of the constructor and on each change of the lock.
    lock_ = button({}, {});
    save_ = button(QStringLiteral("&Save"), QStringLiteral("Save"));
    close_ = button(QStringLiteral("Close"), QStringLiteral("Close"));
    connect(lock_, &QPushButton::clicked, this, &JobDialog::lockOrUnlock);
    connect(save_, &QPushButton::clicked, this, &JobDialog::save);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lock_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(editor_);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    // These two come last: showLinks() chains the tab order through the widgets made above, which
    // must exist and be in this window by then, and setLocked() writes to status_ and lock_.
    showLinks();
    setLocked(job.locked);
}

QWidget* JobDialog::makeFirmwareRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins({});
    // The file is chosen, never typed, so that its CRC-32 is always taken from the file itself.
    firmware_ = lineEdit(job_.firmware, QStringLiteral("Firmware file"));
    firmware_->setReadOnly(true);
    chooseFirmware_ =
        button(QStringLiteral("C&hoose..."), QStringLiteral("Choose the firmware file"));
    connect(chooseFirmware_, &QPushButton::clicked, this, &JobDialog::chooseFirmware);
    layout->addWidget(firmware_, 1);
    layout->addWidget(chooseFirmware_);
    return row;
}

// Starts from job_, so the firmware, its CRC-32, the links and the lock come along, then takes the
// three typed fields with outer spaces removed. The read-only firmware fields are only a display
// and are not read back.
StationJob JobDialog::job() const {
    StationJob job = job_;
    job.ledger = ledger_->text().trimmed();
    job.series = series_->text().trimmed();
    job.log = log_->text().trimmed();
    return job;
}

QString JobDialog::path() const {
    return path_->text().trimmed();
}

void JobDialog::chooseFirmware() {
    const ChosenFile chosen = files_.showOpen(QStringLiteral("Select the Firmware File"),
                                              QStringLiteral("Firmware File (*.hex)|*.hex"));
    // An empty path means no file was chosen: the earlier approval stays.
    if (chosen.path.isEmpty())
        return;
    // The path and the CRC-32 are replaced together, and only after the new file was approved. A
    // file that is refused leaves the previous pair in the job and in the fields, with the reason
    // in the status line.
    const ApprovedFirmware approved = approveFirmware(chosen.path);
    if (approved.crc32.isEmpty()) {
        say(approved.error);
        return;
    }
    job_.firmware = chosen.path;
    job_.firmwareCrc32 = approved.crc32;
    firmware_->setText(chosen.path);
    crc32_->setText(approved.crc32);
    say(QStringLiteral("Approved %1, image CRC-32 %2.").arg(chosen.title, approved.crc32));
}

// Runs when the ledger field is left and again from save(). A text without secrets is left
// untouched; otherwise the field's own text is replaced, so job() can no longer pick up what was
// typed. Setting the text from here does not raise editingFinished, so the method does not call
// itself again.
void JobDialog::maskLedgerPassword() {
    const QString ledger = ledger_->text();
    if (connectionSecrets(ledger).isEmpty())
        return;
    // A job file is read by anyone who may read the folder: the password stays out of the
    // job, and out of sight, from the moment it was typed.
    ledger_->setText(scrubbed(ledger, ledger));
    say(QStringLiteral("A job never keeps the ledger's password: remove the *** from the URI. "
                       "The station asks for the password when the server wants one, or libpq "
                       "reads it from ~/.pgpass or PGPASSWORD."));
}

void JobDialog::findPrinters() {
    QGridLayout* grid = freshRows(found_, foundFocus_);
    const QList<PortEntry> ports = ports_();
    if (ports.isEmpty())
        grid->addWidget(new QLabel(QStringLiteral("No serial or parallel ports or USB printers "
                                                  "found.")));
    for (const PortEntry& port : ports) {
        // Read once before the label goes in, so that the label and its button share one new row.
        const int row = grid->rowCount();
        const QString description = portDescription(port);
        auto* label = new QLabel(description);
        label->setWordWrap(true);
        QPushButton* add = button(QStringLiteral("Add"), QStringLiteral("Add ") + description);
        // The port is captured by value, since the list it comes from is gone by the time the
        // button is clicked.
        connect(add, &QPushButton::clicked, this, [this, port] { addLink(linkOfPort(port)); });
        grid->addWidget(label, row, 0);
        grid->addWidget(add, row, 1);
        foundFocus_ << add;
    }
    grid->setColumnStretch(0, 1);
    // The rows must be in the dialog before orderTabs() runs, because Qt orders only widgets of
    // the same window.
    foundBox_->addWidget(found_);
    say(ports.size() == 1 ? QStringLiteral("1 printer port found.")
                          : QStringLiteral("%1 printer ports found.").arg(ports.size()));
    orderTabs();
}

// A refused address stays in the field to be corrected. An address that was read is cleared, also
// when addLink() finds that the job has the link already.
void JobDialog::addLan() {
    const LanLinkRead read = lanLinkOf(lan_->text());
    if (!read.error.isEmpty()) {
        say(QStringLiteral("Not added: %1.").arg(read.error));
        return;
    }
    addLink(read.link);
    lan_->clear();
}

void JobDialog::addLink(const StationLink& link) {
    // The kind and the device alone identify a link. A serial device already in the job is refused
    // even if its line settings or its start when plugged in differ; those are changed in its row.
    for (const StationLink& present : std::as_const(job_.links))
        if (present.kind == link.kind && present.device == link.device) {
            say(QStringLiteral("%1 is a link of the job already.").arg(linkName(link)));
            return;
        }
    job_.links << link;
    showLinks();
    say(QStringLiteral("Added %1.").arg(linkName(link)));
}

// Rebuilds all rows from job_.links. The handlers below keep a link's index, not the link, so
// whatever adds, removes or reorders links must call this again: after link 0 of three is removed,
// the old row 2 would point past the end of the list.
void JobDialog::showLinks() {
    QGridLayout* grid = freshRows(links_, linkFocus_);
    if (job_.links.isEmpty())
        grid->addWidget(new QLabel(QStringLiteral("No printer links yet.")));
    for (qsizetype i = 0; i < job_.links.size(); ++i) {
        const StationLink& link = job_.links.at(i);
        const QString name = linkName(link);
        const int row = int(i);
        grid->addWidget(new QLabel(name), row, 0);
        if (link.kind == StationLinkKind::Serial) {
            QLineEdit* line =
                lineEdit(link.lineSettings, QStringLiteral("Serial line of ") + link.device);
            line->setToolTip(QStringLiteral("baud rate, parity N, O or E, data bits 7 or 8, "
                                            "stop bits 1: 115200,N,8,1"));
            // Written to the job at each edit, so job() needs no pass over the rows. textEdited
            // comes from the person's typing only, not from text set by the program.
            connect(line, &QLineEdit::textEdited, this, [this, i](const QString& text) {
                job_.links[i].lineSettings = text.trimmed();
            });
            grid->addWidget(line, row, 1);
            linkFocus_ << line;
        }
        if (canStartWhenPlugged(link)) {
            auto* plugged = new QCheckBox(QStringLiteral("Start when plugged in"));
            plugged->setAccessibleName(QStringLiteral("Start when plugged in: ") + name);
            // Set before the signal is connected, so that building the row does not write to the
            // job.
            plugged->setChecked(link.whenPlugged);
            connect(plugged, &QCheckBox::toggled, this,
                    [this, i](bool on) { job_.links[i].whenPlugged = on; });
            grid->addWidget(plugged, row, 2);
            linkFocus_ << plugged;
        }
        QPushButton* remove = button(QStringLiteral("Remove"), QStringLiteral("Remove ") + name);
        // showLinks() discards the very button whose click is being handled. The captured name can
        // still be used after it only because freshRows() puts off the deletion.
        connect(remove, &QPushButton::clicked, this, [this, i, name] {
            job_.links.removeAt(i);
            showLinks();
            say(QStringLiteral("Removed %1.").arg(name));
        });
        grid->addWidget(remove, row, 3);
        linkFocus_ << remove;
    }
    grid->setColumnStretch(0, 1);
    // Above the LAN address row.
    linksBox_->insertWidget(0, links_);
    orderTabs();
}

void JobDialog::lockOrUnlock() {
    if (!job_.locked) {
        // setLocked() leaves a message of its own, so the reminder to save is given after it. The
        // lock changes only in job_ until the job is saved.
        setLocked(true);
        say(QStringLiteral("Locked: save the job to keep it locked."));
        return;
    }
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Unlock the job"),
        QStringLiteral("Unlock this job so that its settings can be changed? Lock it again "
                       "before the line runs."));
    if (answer == QMessageBox::Yes)
        setLocked(false);
}

void JobDialog::setLocked(bool locked) {
    // Kept in job_ so that save() writes the lock along with the settings. The button names what a
    // click will do, not the present state: a locked job shows Unlock.
    job_.locked = locked;
    editor_->setEnabled(!locked);
    lock_->setText(locked ? QStringLiteral("&Unlock") : QStringLiteral("&Lock"));
    lock_->setAccessibleName(locked ? QStringLiteral("Unlock") : QStringLiteral("Lock"));
    if (locked)
        say(QStringLiteral("The job is locked: unlock it to change it."));
}

void JobDialog::save() {
    // Masks once more, because a keyboard shortcut can press Save while the ledger field still has
    // the focus and has not reported the end of editing.
    maskLedgerPassword();
    if (path().isEmpty()) {
        say(QStringLiteral("Name the job file to save the job in."));
        return;
    }
    // An empty text means the file was written. On an error the dialog stays open with its edits,
    // and the focus moves to the message so that a screen reader reads it.
    if (const QString error = writeJobFile(path(), job()); !error.isEmpty()) {
        say(error);
        status_->setFocus();
        return;
    }
    accept();
}

// Qt puts new widgets at the end of the tab order, so the chain is set again after each rebuild.
// With a single USB link it runs from the log field to that link's check box, its Remove button
// and then the LAN address.
void JobDialog::orderTabs() {
    QList<QWidget*> chain{path_, firmware_, chooseFirmware_, crc32_, ledger_, series_, log_};
    chain << linkFocus_ << lan_ << addLan_ << findPrinters_ << foundFocus_;
    chain << status_ << lock_ << save_ << close_;
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
}

void JobDialog::say(const QString& text) {
    status_->setText(text);
}
