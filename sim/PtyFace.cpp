/*
 * Joins a pseudo-terminal to the printer model. The notifier on the master calls readMaster(),
 * which feeds what the program sent to the model and writes any reply back. The model's readiness
 * governs both the reading and the DSR sign, so the two are updated together, in open() and after
 * each read.
 */
#include "sim/PtyFace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
QString systemError(const char* step) {
    return QStringLiteral("%1: %2").arg(QLatin1String(step),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

PtyFace::PtyFace(PrinterModel& model, QObject* parent) : QObject(parent), model_(model) {}

PtyFace::~PtyFace() {
    close();
}

bool PtyFace::open() {
    close();
    // O_NONBLOCK matters to readMaster(), which reads until nothing is left; a blocking read would
    // stall the event loop there.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        // The message is built before close(), whose own system calls could overwrite errno.
        error_ = systemError("pseudo-terminal");
        close();
        return false;
    }
    const QByteArray path = ::ptsname(master_);
    slave_ = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) {
        error_ = systemError(path.constData());
        close();
        return false;
    }
    // Raw until the program sets its own line: no echo of the printer's reply back into it.
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    slavePath_ = QString::fromLocal8Bit(path);
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PtyFace::readMaster);
    // A model set never to be ready is busy from the start, so its input is left unread.
    notifier_->setEnabled(model_.ready());
    showDsr();
    return true;
}

// The notifier goes before the descriptor it watches is closed. Setting both to -1 makes a
// repeated call harmless, and error_ is kept so that it can be read after a failed open().
void PtyFace::close() {
    notifier_.reset();
    for (int* fd : {&slave_, &master_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    slavePath_.clear();
}

void PtyFace::readMaster() {
    char buffer[4096];
    while (model_.ready()) {
        // Asks for no more than room(), so a printer with 100 bytes left before it turns busy is
        // never fed the 101st.
        const ssize_t n = ::read(master_, buffer, qMin<qint64>(sizeof buffer, model_.room()));
        if (n > 0) {
            model_.feed(QByteArrayView(buffer, n));
            const QByteArray reply = model_.takeReply();
            if (!reply.isEmpty() && ::write(master_, reply.constData(), reply.size()) < 0)
                model_.note(QStringLiteral("Serial: reply lost: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        } else if (!(n < 0 && errno == EINTR)) {
            break; // EAGAIN: everything sent so far has been read
        }
    }
    showDsr();
    // Busy: the printer takes nothing more, and DSR down holds the program back.
    notifier_->setEnabled(model_.ready());
}

void PtyFace::showDsr() {
    winsize size{};
    size.ws_xpixel = model_.ready() ? DsrAsserted : 0;
    ::ioctl(master_, TIOCSWINSZ, &size);
}
