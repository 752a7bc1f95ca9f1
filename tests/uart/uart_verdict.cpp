// Checks one UART test scenario after its guest has powered off: what the printer end captured
// on the guest's serial line against the reference capture of the same command over the LAN,
// the pauses on the host's clock, the exit code and JSON lines the guest printed, and the line
// settings read back from the guest kernel and from QEMU's trace. Prints "ok NAME" or
// "FAILED NAME" with one line per fault, and exits 0 or 1.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// A pause is a silence on the wire of at least this long: the program's own waits are 1 s and
// more. Shorter silences of the serial line are left alone, since a loaded host can hold up
// QEMU or the printer end for a few hundred milliseconds.
constexpr double PauseSeconds = 0.9;
// How far a pause on the serial line may differ from the same pause on the LAN, or from the
// time DSR was down.
constexpr double PauseToleranceSeconds = 0.25;

struct Capture {
    QByteArray bytes;
    QList<double> byteTimes; // the arrival time of every byte
    // DSR's first fall after the start, with the bytes received before it, and its next rise.
    std::optional<double> dsrFall;
    qsizetype bytesBeforeFall = 0;
    std::optional<double> dsrRise;
};

struct Pause {
    qsizetype offset = 0; // the first byte after it
    double seconds = 0;
};

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Capture readCapture(const QString& path) {
    Capture capture;
    for (const QByteArray& line : readFile(path).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3)
            continue;
        const double time = fields[0].toDouble();
        if (fields[1] == "data") {
            const QByteArray bytes = QByteArray::fromHex(fields[2]);
            capture.bytes += bytes;
            for (qsizetype i = 0; i < bytes.size(); ++i)
                capture.byteTimes << time;
        } else if (fields[1] == "dsr" && fields[2] == "0" && !capture.dsrFall) {
            capture.dsrFall = time;
            capture.bytesBeforeFall = capture.bytes.size();
        } else if (fields[1] == "dsr" && fields[2] == "1" && capture.dsrFall && !capture.dsrRise) {
            capture.dsrRise = time;
        }
    }
    return capture;
}

Pause pauseBefore(const Capture& capture, qsizetype offset) {
    return {offset, capture.byteTimes[offset] - capture.byteTimes[offset - 1]};
}

QList<Pause> pauses(const Capture& capture) {
    QList<Pause> found;
    for (qsizetype i = 1; i < capture.byteTimes.size(); ++i)
        if (pauseBefore(capture, i).seconds >= PauseSeconds)
            found << pauseBefore(capture, i);
    return found;
}

// The firmware lines on the wire: the LF-ended lines between the second command frame (LP)
// and the next frame or the end.
qsizetype firmwareLines(const QByteArray& wire) {
    constexpr qsizetype FrameSize = 21;
    const QByteArray frameStart("\x1b\x5a");
    const qsizetype lp = wire.indexOf(frameStart, wire.indexOf(frameStart) + 1);
    if (lp < 0)
        return 0;
    const qsizetype from = lp + FrameSize;
    const qsizetype next = wire.indexOf(frameStart, from);
    return wire.mid(from, next < 0 ? -1 : next - from).count('\n');
}

// The guest console as lines, without the CR its terminal adds.
QStringList consoleLines(const QString& path, const QString& prefix) {
    QStringList lines;
    for (QString line : QString::fromUtf8(readFile(path)).split('\n')) {
        line.remove('\r');
        const qsizetype at = line.indexOf(prefix);
        if (at >= 0)
            lines << line.mid(at + prefix.size());
    }
    return lines;
}

class Verdict {
public:
    void check(bool ok, const QString& fault) {
        if (!ok)
            faults_ << fault;
    }
    int finish(const QString& name) const {
        QTextStream out(stdout);
        out << (faults_.isEmpty() ? "ok " : "FAILED ") << name << '\n';
        for (const QString& fault : faults_)
            out << "    " << fault << '\n';
        return faults_.isEmpty() ? 0 : 1;
    }

private:
    QStringList faults_;
};

// The wire: all of the LAN stream, its first N bytes, or ("partial") a part that ends with a
// whole line, cut short after the firmware began.
void checkWire(Verdict& v, const QByteArray& serial, const QByteArray& lan, const QString& wire) {
    bool isCount = false;
    const qsizetype count = wire.toLongLong(&isCount);
    if (wire == "whole") {
        v.check(serial == lan,
                QStringLiteral("the wire differs from the LAN stream: %1 bytes "
                               "against %2, the same first %3")
                    .arg(serial.size())
                    .arg(lan.size())
                    .arg(std::mismatch(serial.begin(), serial.end(), lan.begin(), lan.end()).first -
                         serial.begin()));
    } else if (isCount) {
        v.check(serial == lan.left(count),
                QStringLiteral("the wire is not the LAN stream's first %1 bytes (%2 bytes came)")
                    .arg(count)
                    .arg(serial.size()));
    } else {
        v.check(lan.startsWith(serial) && serial.size() < lan.size() && serial.endsWith('\n') &&
                    firmwareLines(serial) > 0,
                QStringLiteral("the wire (%1 bytes) is not a part of the LAN stream (%2 bytes) "
                               "that ends with a whole firmware line")
                    .arg(serial.size())
                    .arg(lan.size()));
    }
}

// A DSR dip lets the line in progress end and holds the next one back until DSR rises: the
// bytes between the fall and the rise end at most one line, and the next byte follows the
// rise closely. How long the silence is depends on how far the line had got at the fall.
void checkDip(Verdict& v, const Capture& serial, double dipSeconds) {
    if (!serial.dsrFall || !serial.dsrRise) {
        v.check(false, QStringLiteral("DSR did not fall and rise again"));
        return;
    }
    const double lowFor = *serial.dsrRise - *serial.dsrFall;
    v.check(
        std::abs(lowFor - dipSeconds) <= PauseToleranceSeconds,
        QStringLiteral("DSR was down %1 s, expected %2 s").arg(lowFor, 0, 'f', 3).arg(dipSeconds));
    const auto& times = serial.byteTimes;
    const qsizetype after =
        std::upper_bound(times.begin(), times.end(), *serial.dsrRise) - times.begin();
    const QByteArray whileDown =
        serial.bytes.mid(serial.bytesBeforeFall, after - serial.bytesBeforeFall);
    v.check(after > 0 && serial.bytes[after - 1] == '\n' && whileDown.count('\n') <= 1,
            QStringLiteral("while DSR was down the line sent %1 bytes with %2 line ends; "
                           "expected the end of the line in progress only")
                .arg(whileDown.size())
                .arg(whileDown.count('\n')));
    const double resumedAfter = after < times.size() ? times[after] - *serial.dsrRise : -1;
    v.check(resumedAfter >= 0 && resumedAfter <= PauseToleranceSeconds,
            QStringLiteral("the load did not resume within %1 s of DSR's rise (byte %2, %3 s)")
                .arg(PauseToleranceSeconds)
                .arg(after)
                .arg(resumedAfter, 0, 'f', 3));
}

// Every pause of the LAN load is on the serial line at the same byte and as long, and the
// serial line has no other; a DSR dip, when one is expected, is checked as well.
void checkPauses(Verdict& v, const Capture& serial, const Capture& lan,
                 std::optional<double> dipSeconds) {
    QList<Pause> extra = pauses(serial);
    for (const Pause& expected : pauses(lan)) {
        if (expected.offset >= serial.bytes.size())
            break;
        const auto match = std::find_if(extra.begin(), extra.end(), [&](const Pause& p) {
            return p.offset == expected.offset;
        });
        const bool found = match != extra.end();
        v.check(found && std::abs(match->seconds - expected.seconds) <= PauseToleranceSeconds,
                QStringLiteral("before byte %1 the LAN paused %2 s, the serial line %3 s")
                    .arg(expected.offset)
                    .arg(expected.seconds, 0, 'f', 3)
                    .arg(found ? match->seconds : 0, 0, 'f', 3));
        if (found)
            extra.erase(match);
    }
    for (const Pause& p : extra)
        v.check(false, QStringLiteral("a pause of %1 s before byte %2 that the LAN load does "
                                      "not have")
                           .arg(p.seconds, 0, 'f', 3)
                           .arg(p.offset));
    if (dipSeconds)
        checkDip(v, serial, *dipSeconds);
}

// The JSON line of each target: its result and message, and for one target what the host saw.
void checkRecords(Verdict& v, const QStringList& lines, const QCommandLineParser& args,
                  const Capture& serial) {
    const int targets = args.value("targets").toInt();
    v.check(lines.size() == targets,
            QStringLiteral("%1 JSON lines, expected %2").arg(lines.size()).arg(targets));
    for (const QString& line : lines) {
        const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
        v.check(record.value("result").toString() == args.value("result"),
                QStringLiteral("result %1, expected %2")
                    .arg(record.value("result").toString(), args.value("result")));
        v.check(record.value("message").toString() == args.value("message"),
                QStringLiteral("message \"%1\", expected \"%2\"")
                    .arg(record.value("message").toString(), args.value("message")));
        const QJsonValue serialNo = record.value("serial_no");
        v.check(
            args.isSet("serial-no") ? serialNo.toString() == args.value("serial-no")
                                    : serialNo.isNull(),
            QStringLiteral("serial_no %1, expected %2")
                .arg(serialNo.isNull() ? "null" : serialNo.toString(), args.value("serial-no")));
        if (targets != 1)
            continue;
        v.check(record.value("bytes_sent").toInteger() == serial.bytes.size(),
                QStringLiteral("bytes_sent %1, the printer got %2")
                    .arg(record.value("bytes_sent").toInteger())
                    .arg(serial.bytes.size()));
        v.check(record.value("lines_sent").toInteger() == firmwareLines(serial.bytes),
                QStringLiteral("lines_sent %1, the printer got %2 firmware lines")
                    .arg(record.value("lines_sent").toInteger())
                    .arg(firmwareLines(serial.bytes)));
        const double span =
            serial.byteTimes.isEmpty() ? 0 : serial.byteTimes.last() - serial.byteTimes.first();
        v.check(record.value("seconds").toDouble() >= span - 0.1,
                QStringLiteral("seconds %1, shorter than the %2 s the printer saw bytes come")
                    .arg(record.value("seconds").toDouble())
                    .arg(span, 0, 'f', 3));
    }
}

// The line settings QEMU's UART was given, in order: each expected one appears after the
// previous, and the last is the line's final state.
void checkTrace(Verdict& v, const QString& path, const QStringList& expected) {
    static const QRegularExpression entry(QStringLiteral("serial_update_parameters (.*)$"));
    QStringList seen;
    for (const QString& line : QString::fromUtf8(readFile(path)).split('\n')) {
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            seen << match.captured(1).trimmed();
    }
    qsizetype from = 0;
    for (const QString& parameters : expected) {
        from = seen.indexOf(parameters, from);
        v.check(from >= 0, QStringLiteral("QEMU's UART never had %1").arg(parameters));
        if (from < 0)
            return;
    }
    v.check(!seen.isEmpty() && seen.last() == expected.last(),
            QStringLiteral("QEMU's UART ended with %1, expected %2")
                .arg(seen.isEmpty() ? QString() : seen.last(), expected.last()));
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addOptions({
        {"name", "Scenario name.", "NAME"},
        {"serial", "Capture of the guest's serial line.", "FILE"},
        {"lan", "Capture of the same command over the LAN.", "FILE"},
        {"console", "The guest's console.", "FILE"},
        {"trace", "QEMU's trace of serial_update_parameters.", "FILE"},
        {"exit", "Expected exit code.", "CODE"},
        {"targets", "JSON lines expected.", "N", "1"},
        {"result", "Expected result word.", "WORD"},
        {"message", "Expected message.", "TEXT", ""},
        {"serial-no", "Expected serial_no.", "TEXT"},
        {"wire", "whole, partial or a byte count of the LAN stream.", "WHAT"},
        {"dsr-dip", "DSR goes down for this many ms mid-load and the load resumes.", "MS"},
        {"line", "Line settings the guest kernel keeps afterwards.", "TEXT"},
        {"trace-params", "Parameters QEMU's UART had, in order (repeatable).", "TEXT"},
    });
    args.process(app);

    Verdict v;
    const Capture serial = readCapture(args.value("serial"));
    const Capture lan = readCapture(args.value("lan"));
    const QStringList exits = consoleLines(args.value("console"), "VT-EXIT ");
    v.check(exits == QStringList{args.value("exit")},
            QStringLiteral("exit code %1, expected %2").arg(exits.join(','), args.value("exit")));
    checkRecords(v, consoleLines(args.value("console"), "VT-JSON "), args, serial);
    checkWire(v, serial.bytes, lan.bytes, args.value("wire"));
    std::optional<double> dip;
    if (args.isSet("dsr-dip"))
        dip = args.value("dsr-dip").toDouble() / 1000;
    checkPauses(v, serial, lan, dip);
    if (args.isSet("line")) {
        const QStringList line = consoleLines(args.value("console"), "VT-LINE ");
        v.check(line == QStringList{args.value("line")},
                QStringLiteral("the guest kernel keeps \"%1\", expected \"%2\"")
                    .arg(line.join(','), args.value("line")));
    }
    if (args.isSet("trace-params"))
        checkTrace(v, args.value("trace"), args.values("trace-params"));
    return v.finish(args.value("name"));
}
