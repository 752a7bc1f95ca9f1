// A production desk's job: the approved firmware (its file and the image CRC-32 taken from it
// when the job was made), the serial-number ledger, the printer links, the log of results and
// whether the job is locked against edits. The job file saves it; the board runs it.
#pragma once

#include <QList>
#include <QString>

// The kinds of link, named as the console loader's link options name them.
enum class StationLinkKind { Lan, Serial, Lpt, Parport, Usb };

struct StationLink {
    StationLinkKind kind = StationLinkKind::Lan;
    // As the console's link option takes it: "10.0.0.21:9100", "/dev/ttyUSB0", "LPT1",
    // a USB printer's serial number or port path ("RP80-0042", "1-1.2").
    QString device;
    QString lineSettings;     // a serial link's line: "115200,N,8,1"; "" for the others
    bool whenPlugged = false; // USB and serial: the load starts when the printer is plugged in

    bool operator==(const StationLink&) const = default;
};

struct StationJob {
    QString firmware;      // the firmware file's path
    QString firmwareCrc32; // the approved image's CRC-32, 8 upper-case hex digits
    QString ledger;        // a ledger file, or a postgresql:// URI without a password
    QString series;        // the series to use in a database that holds several; "" for none
    QList<StationLink> links;
    QString log;         // the file each printer's JSON record is appended to; "" for none
    bool locked = false; // a person must unlock the job before it can be edited

    bool operator==(const StationJob&) const = default;
};

// "lan", "serial", "lpt", "parport", "usb".
QString linkKindName(StationLinkKind kind);

// What makes the job unusable, for a person to correct; "" when nothing does.
QString jobProblem(const StationJob& job);

struct ApprovedFirmware {
    QString crc32; // the image CRC-32; "" when the file cannot be approved
    QString error; // why not
};

// The image CRC-32 of a firmware file as it stands now, to approve in a new job: refused when
// the file cannot be read or fails the firmware check.
ApprovedFirmware approveFirmware(const QString& path);
