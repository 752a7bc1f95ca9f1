#include "sim/FifoFace.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

FifoFace::FifoFace(PrinterModel& model, QObject* parent) : QObject(parent), model_(model) {}

FifoFace::~FifoFace() {
    close();
}

bool FifoFace::open(const QString& path) {
    close();
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        if (errno != ENOENT || ::mkfifo(native.constData(), 0600) != 0) {
            error_ = QStringLiteral("%1: %2").arg(path, systemError());
            return false;
        }
        created_ = true;
    } else if (!S_ISFIFO(info.st_mode)) {
        error_ = QStringLiteral("%1 is not a FIFO").arg(path);
        return false;
    }
    path_ = path;
    if (!openReadEnd()) {
        close();
        return false;
    }
    return true;
}

bool FifoFace::openReadEnd() {
    // Non-blocking, so the open needs no writer and reads end when the pipe is empty.
    fd_ =
        ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        error_ = fd_ < 0 ? QStringLiteral("%1: %2").arg(path_, systemError())
                         : QStringLiteral("%1 is not a FIFO").arg(path_);
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &FifoFace::readFifo);
    return true;
}

void FifoFace::closeReadEnd() {
    // The notifier may be the one whose signal is running: it goes once that has returned.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void FifoFace::close() {
    closeReadEnd();
    if (created_)
        QFile::remove(path_);
    created_ = false;
    path_.clear();
}

void FifoFace::readFifo() {
    char buffer[4096];
    while (model_.ready()) {
        const ssize_t n = ::read(fd_, buffer, qMin<qint64>(sizeof buffer, model_.room()));
        if (n > 0) {
            model_.feed(QByteArrayView(buffer, n));
        } else if (n == 0) {
            // The writer closed the device. Opening afresh waits for the next writer instead
            // of seeing the end of the file again at once.
            model_.note(QStringLiteral("Parallel: device file closed by the writer"));
            model_.endOfStream();
            closeReadEnd();
            if (!openReadEnd())
                model_.note(QStringLiteral("Parallel: cannot read any more: %1").arg(error_));
            return;
        } else if (errno != EINTR) {
            return; // EAGAIN: everything written so far has been read
        }
    }
    // Busy: the printer takes nothing more, so the writer's pipe fills up.
    notifier_->setEnabled(false);
}
