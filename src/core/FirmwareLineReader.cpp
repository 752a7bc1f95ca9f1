#include "core/FirmwareLineReader.h"

namespace {
constexpr qint64 ChunkSize = 64 * 1024;
}

FirmwareLineReader::FirmwareLineReader(const QString& path) : file_(path) {}

bool FirmwareLineReader::open() {
    failed_ = !file_.open(QIODevice::ReadOnly);
    return !failed_;
}

bool FirmwareLineReader::fill() {
    if (eof_ || failed_)
        return false;
    buffer_.remove(0, pos_);
    pos_ = 0;
    const QByteArray chunk = file_.read(ChunkSize);
    if (file_.error() != QFileDevice::NoError) {
        failed_ = true;
        return false;
    }
    if (chunk.isEmpty()) {
        eof_ = true;
        return false;
    }
    buffer_.append(chunk);
    return true;
}

bool FirmwareLineReader::atEnd() {
    if (failed_)
        return true;
    return pos_ >= buffer_.size() && !fill();
}

QString FirmwareLineReader::readLine() {
    // Offsets are kept relative to pos_, since fill() moves the unread bytes to the front.
    qsizetype scanned = 0;
    for (;;) {
        const qsizetype cr = buffer_.indexOf('\r', pos_ + scanned);
        // A CR at the end of the buffer may be the first half of a CR LF: look further first.
        if (cr >= 0 && cr + 1 < buffer_.size()) {
            const QString line = QString::fromLatin1(buffer_.constData() + pos_, cr - pos_);
            pos_ = cr + (buffer_[cr + 1] == '\n' ? 2 : 1);
            return line;
        }
        const qsizetype crOffset = cr >= 0 ? cr - pos_ : -1;
        scanned = buffer_.size() - pos_ - (cr >= 0 ? 1 : 0);
        if (fill())
            continue;
        if (failed_)
            return QString();
        const qsizetype length = crOffset >= 0 ? crOffset : buffer_.size() - pos_;
        const QString line = QString::fromLatin1(buffer_.constData() + pos_, length);
        pos_ = buffer_.size();
        return line;
    }
}

void FirmwareLineReader::close() {
    file_.close();
}
