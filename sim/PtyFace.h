// The simulated printer's serial port: a pseudo-terminal whose slave the program opens as its
// COM port (VANTELLO_COM1 names it) while the face plays the printer on the master side.
#pragma once

#include "sim/PrinterModel.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

class PtyFace : public QObject {
    Q_OBJECT
public:
    // A pty has no modem lines, so the face shows DSR in the pty's window size, the one setting
    // that the master can change and the serial code never touches: ws_xpixel is DsrAsserted
    // while the printer is ready, else 0. The tests' tty shim reads it back as DSR.
    static constexpr unsigned short DsrAsserted = 1;

    explicit PtyFace(PrinterModel& model, QObject* parent = nullptr);
    ~PtyFace() override;

    // Makes the pseudo-terminal in raw mode. False, with the reason in errorString(), when the
    // system has none to give.
    bool open();
    void close();
    // The slave's path, for VANTELLO_COM1; "" while closed.
    QString slavePath() const { return slavePath_; }
    QString errorString() const { return error_; }

private:
    void readMaster();
    void showDsr();

    PrinterModel& model_;
    int master_ = -1;
    // Held open so that the master never sees a hang-up between the program's opens.
    int slave_ = -1;
    QString slavePath_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QString error_;
};
