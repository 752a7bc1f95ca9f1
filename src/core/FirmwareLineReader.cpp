#include "core/FirmwareLineReader.h"

#include <algorithm>

#include <sys/stat.h>

namespace {
constexpr qint64 ChunkSize = 64 * 1024;
} // namespace

std::optional<FirmwareLineReader::Identity> FirmwareLineReader::identityOf(const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return Identity{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                    qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

FirmwareLineReader::FirmwareLineReader(const QString& path) : file_(path) {}

bool FirmwareLineReader::open() {
    failed_ = true;
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    struct stat st {};
    const auto identity = ::fstat(file_.handle(), &st) == 0 ? identityOf(st) : std::nullopt;
    if (!identity) {
        file_.close();
        return false;
    }
    opened_ = *identity;
    unread_ = opened_.size;
    failed_ = false;
    return true;
}

bool FirmwareLineReader::unchanged() const {
    struct stat st {};
    if (::stat(QFile::encodeName(file_.fileName()).constData(), &st) != 0)
        return false;
    return identityOf(st) == opened_;
}

bool FirmwareLineReader::fill() {
    if (eof_ || failed_)
        return false;
    buffer_.remove(0, pos_);
    pos_ = 0;
    if (unread_ == 0) {
        eof_ = true;
        failed_ = !unchanged();
        return false;
    }
    const QByteArray chunk = file_.read(std::min(ChunkSize, unread_));
    // An empty read here is an end before the size the file had when it was opened.
    if (file_.error() != QFileDevice::NoError || chunk.isEmpty() || !unchanged()) {
        failed_ = true;
        return false;
    }
    unread_ -= chunk.size();
    buffer_.append(chunk);
    return true;
}

bool FirmwareLineReader::atEnd() {
    if (failed_)
        return true;
    return pos_ >= buffer_.size() && !fill();
}

qsizetype FirmwareLineReader::lineEndFrom(qsizetype from) const {
    const char* begin = buffer_.constData();
    const char* end = begin + buffer_.size();
    const char* found =
        std::find_if(begin + from, end, [](char c) { return c == '\r' || c == '\n'; });
    return found == end ? -1 : found - begin;
}

QString FirmwareLineReader::readLine() {
    // Offsets are kept relative to pos_, since fill() moves the unread bytes to the front.
    qsizetype scanned = 0;
    for (;;) {
        const qsizetype end = lineEndFrom(pos_ + scanned);
        // A CR as the last byte held may be the first half of a CR LF: look further first.
        if (end >= 0 && (buffer_.at(end) == '\n' || end + 1 < buffer_.size())) {
            const QString line = QString::fromLatin1(buffer_.constData() + pos_, end - pos_);
            pos_ = end + (buffer_.at(end) == '\r' && buffer_.at(end + 1) == '\n' ? 2 : 1);
            return line;
        }
        const qsizetype endOffset = end >= 0 ? end - pos_ : -1;
        scanned = end >= 0 ? endOffset : buffer_.size() - pos_;
        if (fill())
            continue;
        if (failed_)
            return QString();
        const qsizetype length = endOffset >= 0 ? endOffset : buffer_.size() - pos_;
        const QString line = QString::fromLatin1(buffer_.constData() + pos_, length);
        pos_ = buffer_.size();
        return line;
    }
}

void FirmwareLineReader::close() {
    file_.close();
}
