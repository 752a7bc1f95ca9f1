// The simulated Orbeka printer, fed the bytes of any link: command frames, flash-loading mode,
// S-record lines, the serial-number stamp, NV clears and their printouts. A face only feeds
// bytes, asks whether the printer is ready and, on the serial line, takes its reply.
#pragma once

#include "BuildConfig.h"
#include "core/FlashImage.h"
#include "sim/Misbehaviour.h"
#include "sim/PrinterReport.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

class PrinterModel {
public:
    static constexpr int FrameSize = 21;
    static constexpr uint8_t ReplyByte = 0x41;
    static constexpr uint8_t StatusReady = 0xD8;
    static constexpr uint8_t StatusBusy = 0x58;
    static constexpr uint32_t SerialNumberAddress = 0x0FFFD0;

    explicit PrinterModel(QByteArrayView accessString = BuildConfig::AccessString);

    void setMisbehaviour(const Misbehaviour& misbehaviour) { misbehaviour_ = misbehaviour; }
    const Misbehaviour& misbehaviour() const { return misbehaviour_; }
    // The serial line's reply: when on, every command frame taken is answered with 41h.
    void setAnswerFrames(bool on) { answerFrames_ = on; }

    // Takes bytes as they arrive; any bytes, in any pieces.
    void feed(QByteArrayView bytes);
    // The link closed: a frame or line cut short is dealt with, a printout ends.
    void endOfStream();

    // How many more bytes the printer takes before it turns busy (0: busy now).
    qint64 room() const;
    // DSR on the serial line; on the parallel port the status StatusReady, else StatusBusy.
    bool ready() const { return room() > 0; }
    uint8_t parallelStatus() const { return ready() ? StatusReady : StatusBusy; }
    // The bytes the printer has sent back since the last call (serial line only).
    QByteArray takeReply();

    bool inFlashMode() const { return mode_ == Mode::Flash; }
    PrinterReport report() const;

    // A live account of what the printer does, one event per call, for the simulator program.
    void setLog(std::function<void(const QString&)> log) { log_ = std::move(log); }
    void note(const QString& event) const;

private:
    enum class Mode { Normal, AfterCR, Flash };

    void take(char byte);
    void takeData(char byte);
    void takeLineByte(char byte);
    void endLine();
    // Refuses a line of `size` bytes whose beginning is `line`.
    void refuse(const QString& reason, const QByteArray& line, qint64 size);
    void handleFrame(const QByteArray& frame);
    void endPrintout();

    QByteArray accessString_;
    Misbehaviour misbehaviour_;
    bool answerFrames_ = false;
    std::function<void(const QString&)> log_;

    Mode mode_ = Mode::Normal;
    QByteArray frame_;    // a command frame being received, from its ESC on
    QByteArray line_;     // the beginning of a line being received in flash mode
    qint64 lineSize_ = 0; // every byte of that line so far
    qint64 sessionLine_ = 0;
    qint64 sessionAccepted_ = 0;
    qint64 sessionRefused_ = 0;
    QString printoutFor_; // "DB" or "EU" while their printout may follow, else ""
    bool printoutStarted_ = false;
    bool strayRun_ = false; // stray data has been noted since the last frame or link end
    QByteArray reply_;
    FlashImage flash_;
    PrinterReport report_;
};
