/*
 * Builds the report on a firmware file in steps: the size first, then the line ends, then each
 * record, whose data goes into a flash image that yields the address ranges and the CRC-32. The
 * steps share one FirmwareCheckReport and add to it, so findings stand in the order they were
 * made. Finding a problem does not end the check; it goes on so that one run shows as much as it
 * can. The text and JSON forms are both made from the finished report, and the file counts as
 * sound when no problem was added.
 */
#include "core/FirmwareCheck.h"

#include "core/Crc32.h"
#include "core/FirmwareLineReader.h"
#include "core/FlashImage.h"
#include "core/SRecord.h"

#include <QJsonArray>
#include <QLocale>

namespace {
// Numbers in the human report with thousands separators: 39,992.
QString grouped(qint64 n) {
    // The locale is fixed, so the report reads the same whatever the system's settings are.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

// "the accepted range of 39,000 to 1,289,099 bytes", from the limits themselves.
QString acceptedRangeText() {
    return QStringLiteral("the accepted range of %1 to %2 bytes")
        .arg(grouped(FirmwareMinBytes), grouped(FirmwareMaxBytes));
}

QString byteText(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QChar('0')).toUpper();
}

// Six digits are the least, not the most: 1000h shows as 001000, while an address above FFFFFFh
// takes as many digits as it needs.
QString addressText(uint64_t address) {
    return QStringLiteral("%1").arg(address, 6, 16, QChar('0')).toUpper();
}

// Keeps the first ProblemsKept entries and only counts the others. A file with thousands of bad
// lines gives a short report, and the total stays exact.
void addTo(QList<FirmwareProblem>& list, qint64& notKept, qint64 line, const QString& text) {
    if (list.size() < FirmwareCheckReport::ProblemsKept)
        list.append({line, text});
    else
        ++notKept;
}

void addProblem(FirmwareCheckReport& report, qint64 line, const QString& text) {
    addTo(report.problems, report.problemsNotKept, line, text);
}

void addWarning(FirmwareCheckReport& report, qint64 line, const QString& text) {
    addTo(report.warnings, report.warningsNotKept, line, text);
}

// The kept entries of a list, one a line, and how many more there are.
QString listedText(const QList<FirmwareProblem>& list, qint64 notKept) {
    QString out;
    for (const FirmwareProblem& p : list)
        out += QStringLiteral("  %1\n").arg(p.placed());
    if (notKept > 0)
        out += QStringLiteral("  (%1 more not listed)\n").arg(grouped(notKept));
    return out;
}

// A problem of the whole file keeps its line number 0 here, where the text form leaves the number
// out.
QJsonArray listedJson(const QList<FirmwareProblem>& list) {
    QJsonArray out;
    for (const FirmwareProblem& p : list)
        out.append(QJsonObject{{"line", p.line}, {"text", p.text}});
    return out;
}

// The UTF-8 byte-order mark as the reader hands it on: three Latin-1 characters.
const QString ByteOrderMark = QStringLiteral("\u00EF\u00BB\u00BF");
const QChar EndOfFileMark = QChar(0x1A); // Ctrl-Z, which DOS editors append

// The style of the line ends in the file's bytes: only counted here, the lines themselves
// come from the load's reader.
QString lineEndStyle(const QByteArray& bytes) {
    qint64 crlf = 0;
    qint64 cr = 0;
    qint64 lf = 0;
    // Set while the last byte was a CR whose kind is still open: an LF next makes it a CR LF,
    // anything else a lone CR.
    bool pendingCr = false;
    for (char c : bytes) {
        if (c == '\n') {
            ++(pendingCr ? crlf : lf);
            pendingCr = false;
            continue;
        }
        // The CR before this byte stood alone. CR CR LF thus counts one CR and one CR LF, which is
        // reported as mixed.
        if (pendingCr)
            ++cr;
        pendingCr = c == '\r';
    }
    // A CR that is the very last byte has no byte after it to settle it in the loop.
    if (pendingCr)
        ++cr;
    // Each comparison adds 0 or 1, so this is the number of different styles found.
    const int kinds = (crlf > 0) + (cr > 0) + (lf > 0);
    if (kinds > 1)
        return QStringLiteral("mixed");
    if (crlf > 0)
        return QStringLiteral("CR LF");
    if (lf > 0)
        return QStringLiteral("LF");
    return cr > 0 ? QStringLiteral("CR") : QStringLiteral("none");
}

// The column (from 1) of the first byte that no text line holds, or 0: a control character
// other than TAB, or DEL.
int binaryColumn(const QString& line) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Bytes from 80h up pass here; if they do not belong in a record, parsing it decides that.
        const char16_t c = line[i].unicode();
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return static_cast<int>(i + 1);
    }
    return 0;
}

// Checks the file's records line by line and fills in the problems, counts and image.
void checkRecords(FirmwareCheckReport& report, const QByteArray& bytes) {
    FirmwareLineReader reader(bytes);
    FlashImage image;
    qint64 dataRecords = 0;
    // 0 means no terminator so far, which works as a flag because lines count from 1.
    qint64 terminatorLine = 0;
    char terminatorType = 0;
    // Once set, the remaining lines are counted but not checked, so a binary file gives one such
    // problem and not one for every line.
    bool binary = false;
    while (!reader.atEnd()) {
        // Latin-1 maps each byte to one character, so a column is a byte position and toLatin1
        // below gives the same bytes back.
        const QString line = QString::fromLatin1(reader.readLine());
        const qint64 number = ++report.lines;
        if (binary)
            continue;
        // After the terminator the printer has left flash mode, so blank lines and an end-of-file
        // mark there reach it as no record and cannot touch the image.
        if (terminatorLine > 0 && (line.isEmpty() || line == EndOfFileMark)) {
            addWarning(report, number,
                       QStringLiteral("%1 after the S%2 terminator on line %3")
                           .arg(line.isEmpty() ? QStringLiteral("blank line")
                                               : QStringLiteral("end-of-file mark (Ctrl-Z)"),
                                QChar::fromLatin1(terminatorType))
                           .arg(terminatorLine));
            continue;
        }
        // This has to follow the test above, since Ctrl-Z is itself a control character. A Ctrl-Z
        // before the terminator is therefore reported here as byte 1Ah.
        if (const int column = binaryColumn(line)) {
            binary = true;
            addProblem(report, number,
                       QStringLiteral("not a text file: byte %1h at column %2")
                           .arg(byteText(line[column - 1].unicode()))
                           .arg(column));
            continue;
        }
        // The mark can stand only at the start of the file. It is cut off for parsing, so that the
        // record behind it is judged by its own content.
        const bool marked = number == 1 && line.startsWith(ByteOrderMark);
        const SRecordCheck check =
            parseSRecord((marked ? line.mid(ByteOrderMark.size()) : line).toLatin1());
        // A refused record is neither counted by type nor written to the image, and a refused
        // terminator does not end the file.
        if (!check.accepted) {
            addProblem(report, number, check.reason);
            continue;
        }
        const SRecord& record = check.record;
        const QChar type = QChar::fromLatin1(record.type);
        // The mark is sent as part of the line, which the printer then refuses: harmless for the
        // header record, which holds no image data, and a lost record for any other.
        if (marked && record.type != '0') {
            addProblem(report, number,
                       QStringLiteral("a UTF-8 byte-order mark before the S%1 record: the "
                                      "printer takes it as part of the record")
                           .arg(type));
            continue;
        }
        if (marked)
            addWarning(report, number,
                       QStringLiteral("a UTF-8 byte-order mark before the S0 header record: it is "
                                      "sent with the header, which holds no image data"));
        // Records after the terminator are counted here too, although the next test keeps them out
        // of the image.
        ++report.recordsByType[QStringLiteral("S") + type];
        if (terminatorLine > 0) {
            addProblem(report, number,
                       QStringLiteral("S%1 record after the S%2 terminator on line %3")
                           .arg(type, QChar::fromLatin1(terminatorType))
                           .arg(terminatorLine));
            continue;
        }
        // The length counts the address bytes and the checksum byte: an S9 record has 2 address
        // bytes, so its length must be 03. The record is still used after this problem; otherwise
        // an S9 with data would also be reported as a missing terminator.
        if (record.type != '0' && !isDataRecord(record.type) && !record.data.isEmpty())
            addProblem(
                report, number,
                QStringLiteral("an S%1 record holds %2 address bytes and no data: its length "
                               "must be %3")
                    .arg(type)
                    .arg(sRecordAddressSize(record.type))
                    .arg(byteText(sRecordAddressSize(record.type) + 1)));
        if (isDataRecord(record.type)) {
            image.write(record.address, record.data);
            ++dataRecords;
        }
        // In a count record the address field holds the count. It is compared with the data
        // records accepted so far, so a refused data record earlier in the file shows up here as
        // well.
        if (isCountRecord(record.type) && record.address != dataRecords)
            addProblem(report, number,
                       QStringLiteral("S%1 counts %2 data records, but %3 come before it")
                           .arg(type)
                           .arg(record.address)
                           .arg(dataRecords));
        if (isTerminationRecord(record.type)) {
            terminatorLine = number;
            terminatorType = record.type;
        }
    }
    // After a binary byte the rest was not examined, so nothing can be said about what it lacks.
    // In an empty file the line number is 0, which makes this a problem of the whole file.
    if (!binary && terminatorLine == 0)
        addProblem(report, report.lines,
                   QStringLiteral("no terminator record (S7, S8 or S9) at the end of the file"));
    if (!binary && dataRecords == 0)
        addProblem(report, report.lines,
                   QStringLiteral("no data record (S1, S2 or S3) in the file"));

    // The image is reported even when there are problems. It then holds the accepted data records
    // before the terminator, so its CRC-32 alone does not show that the file is sound.
    const QList<FlashSegment> segments = image.segments();
    // A segment is never empty, so the last address is at least the first: 16 bytes at 1000h give
    // 1000 to 100F.
    for (const FlashSegment& s : segments)
        report.ranges.append({s.address, s.address + s.bytes.size() - 1});
    report.imageSize = segmentsSize(segments);
    report.imageCrc32 = segmentsCrc32(segments);
}
} // namespace

QString FirmwareProblem::placed() const {
    // The text is put in last, so a "%1" inside it is not taken for a place to fill.
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(text) : text;
}

QString FirmwareCheckReport::imageCrc32Text() const {
    return crc32Text(imageCrc32);
}

QString FirmwareCheckReport::text() const {
    QString out = QStringLiteral("File: %1\n").arg(path);
    // An oversized file counts as opened though its bytes were not read: it shows its size, but 0
    // lines and an empty image.
    if (opened) {
        out += QStringLiteral("Size: %1 bytes, %2 %3\n")
                   .arg(grouped(fileSize),
                        sizeAccepted ? QStringLiteral("within") : QStringLiteral("outside"),
                        acceptedRangeText());
        out += QStringLiteral("Lines: %1, line ends %2\n").arg(grouped(lines), lineEnds);
        // The map is walked in key order, so S0 comes before S1 whatever their order in the file.
        QStringList byType;
        for (auto it = recordsByType.cbegin(); it != recordsByType.cend(); ++it)
            byType << QStringLiteral("%1 %2").arg(it.key(), grouped(it.value()));
        out +=
            QStringLiteral("Records: %1\n")
                .arg(byType.isEmpty() ? QStringLiteral("none") : byType.join(QStringLiteral(", ")));
        out += QStringLiteral("Image: %1 bytes, CRC-32 %2\n")
                   .arg(grouped(imageSize), imageCrc32Text());
        for (const AddressRange& r : ranges)
            out += QStringLiteral("  %1-%2 (%3 bytes)\n")
                       .arg(addressText(r.first), addressText(r.last),
                            grouped(static_cast<qint64>(r.last - r.first + 1)));
    }
    out += QStringLiteral("Problems: %1\n").arg(grouped(problemCount()));
    out += listedText(problems, problemsNotKept);
    // Unlike the problems, warnings get no line at all when there are none.
    const qint64 warningCount = warnings.size() + warningsNotKept;
    if (warningCount > 0)
        out += QStringLiteral("Warnings: %1\n").arg(grouped(warningCount)) +
               listedText(warnings, warningsNotKept);
    out += sound() ? QStringLiteral("The file is sound.\n")
                   : QStringLiteral("The file is not sound.\n");
    return out;
}

QJsonObject FirmwareCheckReport::json() const {
    QJsonObject byType;
    for (auto it = recordsByType.cbegin(); it != recordsByType.cend(); ++it)
        byType[it.key()] = it.value();
    QJsonArray rangeList;
    for (const AddressRange& r : ranges)
        rangeList.append(QJsonObject{{"first", addressText(r.first)},
                                     {"last", addressText(r.last)},
                                     {"size", static_cast<qint64>(r.last - r.first + 1)}});
    // Every key is present even when the file was not opened; "opened" tells whether the size,
    // line and image values mean anything.
    return QJsonObject{
        {"file", path},
        {"opened", opened},
        {"size", fileSize},
        {"size_accepted", sizeAccepted},
        {"line_ends", lineEnds},
        {"lines", lines},
        {"records", byType},
        {"ranges", rangeList},
        {"image_size", imageSize},
        {"image_crc32", imageCrc32Text()},
        {"problems", listedJson(problems)},
        {"problems_not_listed", problemsNotKept},
        {"warnings", listedJson(warnings)},
        {"warnings_not_listed", warningsNotKept},
        {"sound", sound()},
    };
}

void addFileProblem(FirmwareCheckReport& report, const QString& text) {
    addProblem(report, 0, text);
}

bool firmwareSizeAccepted(qint64 length) {
    return length >= FirmwareMinBytes && length <= FirmwareMaxBytes;
}

// Call this before checkFirmwareBytes: a size problem added after 20 line problems would be
// counted but not listed.
void checkFirmwareSize(FirmwareCheckReport& report, qint64 size) {
    report.opened = true;
    report.fileSize = size;
    report.sizeAccepted = firmwareSizeAccepted(size);
    if (!report.sizeAccepted)
        addProblem(report, 0,
                   QStringLiteral("%1 bytes: outside %2").arg(grouped(size), acceptedRangeText()));
}

// Meant for one call on a fresh report: lines, record counts and ranges are added to what is
// there, so a second call would double them.
void checkFirmwareBytes(FirmwareCheckReport& report, const QByteArray& bytes) {
    report.lineEnds = lineEndStyle(bytes);
    checkRecords(report, bytes);
}
