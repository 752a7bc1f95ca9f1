// Reads a firmware file one line at a time, never whole. A line ends at CR, at CR LF or at
// the end of the file; a lone LF is part of the line. Bytes become characters one to one
// (Latin-1), so every byte reaches the printer unchanged.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

class FirmwareLineReader {
public:
    explicit FirmwareLineReader(const QString& path);

    // False when the file cannot be opened.
    bool open();
    // True once every line has been read or reading failed.
    bool atEnd();
    // The next line without its line end.
    QString readLine();
    // True when the file could not be read to its end.
    bool failed() const { return failed_; }
    void close();

private:
    bool fill();

    QFile file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};
