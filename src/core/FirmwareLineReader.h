// Reads a firmware file one line at a time, never whole. A line ends at CR, at CR LF, at a lone
// LF or at the end of the file, so a file written with LF line ends reads as its CR LF twin.
// Bytes become characters one to one (Latin-1), so every byte reaches the printer unchanged.
// The file must stay as it was when opened: the reader takes exactly the size it had then, and
// a file that ends early, grows, or is rewritten, replaced or removed meanwhile fails the read.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

struct stat;

class FirmwareLineReader {
public:
    explicit FirmwareLineReader(const QString& path);

    // False when the file cannot be opened or is not a regular file.
    bool open();
    // True once every line has been read or reading failed.
    bool atEnd();
    // The next line without its line end.
    QString readLine();
    // True when the file could not be read to its end, or changed since it was opened.
    bool failed() const { return failed_; }
    void close();

private:
    // What identifies one state of a file: which file it is, its size and when it last changed.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };

    // The identity of a regular file; none for anything else.
    static std::optional<Identity> identityOf(const struct stat& st);
    bool fill();
    bool unchanged() const;
    qsizetype lineEndFrom(qsizetype from) const;

    QFile file_;
    Identity opened_;
    qint64 unread_ = 0; // bytes of the opened size not read yet
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};
