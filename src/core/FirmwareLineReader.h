// Splits the firmware file's bytes, held whole in memory, into lines. A line ends at CR, at
// CR LF, at a lone LF or at the end of the bytes, so a file written with LF line ends reads as
// its CR LF twin. A line keeps its bytes as they are, so every byte reaches the printer
// unchanged.
#pragma once

#include <QByteArray>
#include <QString>

class FirmwareLineReader {
public:
    // The reader shares the bytes (they are never copied) and reads them from the start.
    explicit FirmwareLineReader(const QByteArray& bytes) : bytes_(bytes) {}

    // True once every line has been read.
    bool atEnd() const { return pos_ >= bytes_.size(); }
    // The next line without its line end.
    QByteArray readLine();

private:
    const QByteArray bytes_;
    qsizetype pos_ = 0;
};
