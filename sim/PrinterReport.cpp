/*
 * Turns the collected counters, refusals, flash segments and printouts into a text for people and
 * a JSON object for programs. toText() and toJson() read the same fields and change none of them.
 * Image size and checksums are worked out from the segments at each call, so they always match the
 * image held. Both formats pass printouts through printedText(); the text form also uses escaped()
 * to keep raw bytes from breaking its lines.
 */
#include "sim/PrinterReport.h"

#include "core/Crc32.h"

#include <QJsonArray>

namespace {
// Two digits with a leading zero: 10 becomes "<0A>". Upper-casing the whole string is harmless, as
// the brackets have no case.
QString hexByte(uint8_t b) {
    return QStringLiteral("<%1>").arg(b, 2, 16, QChar('0')).toUpper();
}

// Bytes on one line of the report: printable ASCII as it is, everything else as <XX>.
QString escaped(QByteArrayView bytes) {
    QString out;
    for (char c : bytes) {
        // Where char is signed, bytes from 80h up would be negative and fail to format as two
        // digits; the cast prevents that.
        const auto b = static_cast<uint8_t>(c);
        out += (b >= 0x20 && b < 0x7F) ? QString(QChar(b)) : hexByte(b);
    }
    return out;
}

// Pads to six digits, so FFFD0h reads "0FFFD0"; a larger address simply takes more digits.
QString addressText(uint64_t address) {
    return QStringLiteral("%1").arg(address, 6, 16, QChar('0')).toUpper();
}

// What a report leaves out of a line or printout that it keeps only the beginning of.
QString notKept(qint64 bytes) {
    return QStringLiteral("(%1 more bytes not kept)").arg(bytes);
}

QString times(qint64 n) {
    return n == 1 ? QStringLiteral("1 time") : QStringLiteral("%1 times").arg(n);
}
} // namespace

QString printedText(QByteArrayView bytes) {
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        // `next` is set only when two more bytes follow, so a command cut off at the end is shown,
        // not skipped: a final ESC % gives "<1B>%".
        const char next = i + 2 < bytes.size() ? bytes[i + 1] : '\0';
        if ((b == 0x1B && (next == '%' || next == 't')) || (b == 0x1D && next == '/')) {
            // Together with the loop's own step this passes three bytes: 1B 74 10 41 prints just
            // "A".
            i += 2; // a three-byte command that prints no characters itself
            continue;
        }
        // Only LF breaks the line; a CR appears as <0D>.
        if (b == 0x0A)
            out += QChar('\n');
        else
            out += escaped(bytes.sliced(i, 1));
    }
    return out;
}

qsizetype PrinterReport::imageSize() const {
    return segmentsSize(image);
}

uint32_t PrinterReport::imageCrc32() const {
    return segmentsCrc32(image);
}

QString PrinterReport::serialNumber() const {
    return serialNumbers.isEmpty() ? QString() : serialNumbers.last();
}

QString PrinterReport::toText() const {
    QStringList out;
    out << QStringLiteral("Vantello printer simulator report");
    out << QStringLiteral("Bytes received: %1").arg(bytesReceived);
    out << QStringLiteral("Command frames: %1%2")
               .arg(frames.size())
               .arg(frames.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(frames.join(' ')));
    out << QStringLiteral("Frames with a wrong access string (ignored): %1").arg(wrongAccessFrames);
    out << QStringLiteral("Flash-loading mode entered: %1").arg(times(flashEntries));

    QStringList byType;
    // QMap iterates in key order, so the types are listed from S0 upwards whatever order they
    // arrived in.
    for (auto it = recordsByType.cbegin(); it != recordsByType.cend(); ++it)
        byType << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    out << QStringLiteral("Records accepted: %1%2")
               .arg(recordsAccepted)
               .arg(byType.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(byType.join(", ")));
    out << QStringLiteral("Records refused: %1").arg(recordsRefused);
    // The last three texts go in through one arg() call, which replaces them together. Chained
    // calls would take a "%5" inside the refused line for a placeholder.
    for (const RefusedRecord& r : refusals)
        out << QStringLiteral("  session %1, line %2: %3: %4%5")
                   .arg(r.session)
                   .arg(r.line)
                   .arg(r.reason, escaped(r.text),
                        r.bytesNotKept > 0 ? QLatin1Char(' ') + notKept(r.bytesNotKept)
                                           : QString());
    // The list stops at RefusalsKept while the count goes on: 130 refusals list 100 and then say
    // that 30 more are not listed.
    if (recordsRefused > refusals.size())
        out << QStringLiteral("  (%1 more not listed)").arg(recordsRefused - refusals.size());

    out << QStringLiteral("Flash image: %1 bytes, CRC-32 %2")
               .arg(imageSize())
               .arg(crc32Text(imageCrc32()));
    // The second address is that of the last byte, not the one after it: 32 bytes at 0 read
    // 000000-00001F.
    for (const FlashSegment& s : image)
        out << QStringLiteral("  %1-%2: %3 bytes, CRC-32 %4")
                   .arg(addressText(s.address), addressText(s.address + s.bytes.size() - 1))
                   .arg(s.bytes.size())
                   .arg(crc32Text(Crc32(s.bytes)));
    // The number was decoded from Latin-1, so toLatin1() gives back the stamped bytes exactly, and
    // escaped() can then show the unprintable ones.
    out << QStringLiteral("Serial number: %1")
               .arg(serialNumbers.isEmpty() ? QStringLiteral("none")
                                            : escaped(serialNumber().toLatin1()));
    if (serialNumbers.size() > 1)
        out << QStringLiteral("  stamped in turn: %1").arg(serialNumbers.join(", "));
    out << QStringLiteral("NV bit image cleared: %1").arg(times(nvBitImageClears));
    out << QStringLiteral("NV user memory cleared: %1").arg(times(nvUserClears));

    out << QStringLiteral("Printouts: %1").arg(printouts.size());
    for (const Printout& p : printouts) {
        // The size counts every byte printed, including those beyond the kept beginning.
        out << QStringLiteral("  after %1 (%2 bytes):").arg(p.command).arg(p.size());
        // The paper feed before and after the text shows as nothing.
        QString text = printedText(p.bytes);
        while (text.startsWith('\n'))
            text.remove(0, 1);
        while (text.endsWith('\n'))
            text.chop(1);
        // Splitting an empty string yields one empty piece, so without this test a printout of
        // nothing but line feeds would show a lone "|" line. Blank lines inside the text are kept.
        if (!text.isEmpty())
            for (const QString& line : text.split('\n'))
                out << QStringLiteral("    | ") + line;
        if (p.bytesNotKept > 0)
            out << QStringLiteral("    ") + notKept(p.bytesNotKept);
    }
    out << QStringLiteral("Data outside flash mode: %1 bytes%2")
               .arg(strayBytes)
               .arg(straySample.isEmpty()
                        ? QString()
                        : QStringLiteral(", beginning \"%1\"").arg(escaped(straySample)));
    return out.join('\n') + '\n';
}

QJsonObject PrinterReport::toJson() const {
    // Latin-1 maps each byte to the character of the same number, so the line's bytes can be
    // recovered from the JSON text.
    QJsonArray refusalList;
    for (const RefusedRecord& r : refusals)
        refusalList.append(QJsonObject{{"session", r.session},
                                       {"line", r.line},
                                       {"reason", r.reason},
                                       {"text", QString::fromLatin1(r.text)},
                                       {"bytesNotKept", r.bytesNotKept}});
    QJsonObject byType;
    for (auto it = recordsByType.cbegin(); it != recordsByType.cend(); ++it)
        byType[it.key()] = it.value();
    QJsonArray segments;
    // QJsonValue has no unsigned 64-bit constructor, hence the cast of the address.
    for (const FlashSegment& s : image)
        segments.append(QJsonObject{{"address", static_cast<qint64>(s.address)},
                                    {"size", s.bytes.size()},
                                    {"crc32", crc32Text(Crc32(s.bytes))}});
    QJsonArray printoutList;
    // Carries the kept bytes twice: in hex, which loses nothing, and as printed text, where the
    // skipped commands no longer show.
    for (const Printout& p : printouts)
        printoutList.append(QJsonObject{{"command", p.command},
                                        {"size", p.size()},
                                        {"bytes", QString::fromLatin1(p.bytes.toHex().toUpper())},
                                        {"text", printedText(p.bytes)},
                                        {"bytesNotKept", p.bytesNotKept}});
    // With no stamp, serialNumber is an empty string here, where the text report says "none".
    return QJsonObject{
        {"bytesReceived", bytesReceived},
        {"frames", QJsonArray::fromStringList(frames)},
        {"wrongAccessFrames", wrongAccessFrames},
        {"flashEntries", flashEntries},
        {"recordsAccepted", recordsAccepted},
        {"recordsByType", byType},
        {"recordsRefused", recordsRefused},
        {"refusals", refusalList},
        {"image", QJsonObject{{"size", imageSize()},
                              {"crc32", crc32Text(imageCrc32())},
                              {"segments", segments}}},
        {"serialNumber", serialNumber()},
        {"serialNumbers", QJsonArray::fromStringList(serialNumbers)},
        {"nvBitImageClears", nvBitImageClears},
        {"nvUserClears", nvUserClears},
        {"printouts", printoutList},
        {"strayBytes", strayBytes},
        {"straySample", QString::fromLatin1(straySample)},
    };
}
