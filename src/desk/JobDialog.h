// The station's job dialog: a person makes or edits a job (the approved firmware, the ledger,
// the series, the log and the printer links, found on this machine or typed) and saves it as
// a job file. A locked job opens read-only until a person unlocks it, so the settings of a
// running line are not changed by accident.
#pragma once

#include "platform/PortList.h"
#include "station/StationJob.h"

#include <QDialog>

#include <functional>

class FileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class JobDialog : public QDialog {
    Q_OBJECT

public:
    // What the machine's port listing finds now: the program's is listPorts, a test's a
    // captured list.
    using PortLister = std::function<QList<PortEntry>()>;

    // path: the job file the job was read from, "" for a new job.
    JobDialog(const StationJob& job, const QString& path, FileDialog& files, PortLister ports,
              QWidget* parent = nullptr);

    // The job as edited so far.
    StationJob job() const;
    // The job file Save writes.
    QString path() const;

private:
    QWidget* makeFirmwareRow();
    void chooseFirmware();
    void maskLedgerPassword();
    void findPrinters();
    void addLan();
    void addLink(const StationLink& link);
    void showLinks();
    void lockOrUnlock();
    void setLocked(bool locked);
    void save();
    void orderTabs();
    void say(const QString& text);

    FileDialog& files_;
    PortLister ports_;
    // The firmware, its CRC-32, the links and the lock; the text fields hold the rest.
    StationJob job_;

    QWidget* editor_;
    QLineEdit* path_;
    QLineEdit* firmware_;
    QLineEdit* crc32_;
    QPushButton* chooseFirmware_;
    QLineEdit* ledger_;
    QLineEdit* series_;
    QLineEdit* log_;
    QVBoxLayout* linksBox_;
    QWidget* links_ = nullptr;
    QList<QWidget*> linkFocus_;
    QLineEdit* lan_;
    QPushButton* addLan_;
    QPushButton* findPrinters_;
    QVBoxLayout* foundBox_;
    QWidget* found_ = nullptr;
    QList<QWidget*> foundFocus_;
    QPushButton* lock_;
    QPushButton* save_;
    QPushButton* close_;
    QLabel* status_;
};
