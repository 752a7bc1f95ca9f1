// The simulated printer's parallel device file: a FIFO (the path that VANTELLO_LPT1 gives the
// program) whose every writer's bytes are fed into the printer model.
#pragma once

#include "sim/PrinterModel.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

class FifoFace : public QObject {
    Q_OBJECT
public:
    explicit FifoFace(PrinterModel& model, QObject* parent = nullptr);
    ~FifoFace() override;

    // Opens the FIFO for reading, making it (mode 0600) when nothing is at the path. False,
    // with the reason in errorString(), when the path is not a FIFO or cannot be opened.
    bool open(const QString& path);
    // Stops reading; removes the FIFO if open() made it.
    void close();
    QString errorString() const { return error_; }

private:
    bool openReadEnd();
    void closeReadEnd();
    void readFifo();

    PrinterModel& model_;
    QString path_;
    bool created_ = false;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QString error_;
};
