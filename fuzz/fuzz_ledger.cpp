// A ledger damaged at random: a sound ledger is written with the real ledger code, then its
// bytes are flipped, its lines cut, joined, duplicated, reordered, deleted or edited, and the
// next reservation must hand out numbers that no line of the file names, or refuse. A last
// line without its line end names numbers only when it holds a whole JSON object: anything
// less is a torn write, whose number was never handed out.
#include "production/FileLedger.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {
const QStringList Prefixes{QStringLiteral("26C"), QStringLiteral("L3-26-"), QStringLiteral("ab-")};

QString numberText(const QString& prefix, int counter) {
    return prefix + QString::number(counter).rightJustified(4, u'0');
}

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sound ledger: a series, batches of reservations and some of their outcomes.
QByteArray soundLedger(FuzzedDataProvider& input, const QString& path) {
    QFile::remove(path);
    const QString prefix = Prefixes.value(input.ConsumeIntegralInRange<int>(0, 2));
    const QString series = numberText(prefix, input.ConsumeIntegralInRange<int>(0, 9999));
    if (initLedger(path, series, QStringLiteral("fuzz")))
        std::abort();
    FileLedger ledger(path, {}, QStringLiteral("fuzz"));
    const int batches = input.ConsumeIntegralInRange<int>(0, 4);
    for (int b = 0; b < batches; ++b) {
        const LedgerReservation reservation = ledger.reserve(
            QStringList(input.ConsumeIntegralInRange<int>(1, 3), QStringLiteral("t")),
            {QStringLiteral("fw.hex"), QStringLiteral("1A2B3C4D")});
        for (const QString& number : reservation.numbers)
            if (input.ConsumeBool())
                ledger.record(number,
                              input.ConsumeBool() ? LedgerState::Stamped : LedgerState::Failed,
                              QStringLiteral("t"), {});
    }
    return fileText(path);
}

QByteArray editedNumber(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return numberText(Prefixes.value(input.ConsumeIntegralInRange<int>(0, 2)),
                          input.ConsumeIntegralInRange<int>(0, 9999))
            .toLatin1();
    case 1:
        return numberText(QStringLiteral("26c"), input.ConsumeIntegralInRange<int>(0, 9999))
            .toLatin1();
    default:
        return QByteArray::fromStdString(input.ConsumeRandomLengthString(12));
    }
}

// Replaces the value of the key in the line, when the line has one.
void editValue(QByteArray& line, const QByteArray& key, const QByteArray& value) {
    const QByteArray start = '"' + key + "\":\"";
    const qsizetype from = line.indexOf(start);
    const qsizetype end = from < 0 ? -1 : line.indexOf('"', from + start.size());
    if (end >= 0)
        line.replace(from + start.size(), end - from - start.size(), value);
}

QByteArray damaged(FuzzedDataProvider& input, const QByteArray& sound) {
    QList<QByteArray> lines = sound.split('\n');
    const int edits = input.ConsumeIntegralInRange<int>(0, 6);
    for (int e = 0; e < edits && !lines.isEmpty(); ++e) {
        const auto pick = [&] {
            return input.ConsumeIntegralInRange<qsizetype>(0, lines.size() - 1);
        };
        const qsizetype i = pick();
        QByteArray& line = lines[i];
        switch (input.ConsumeIntegralInRange<int>(0, 8)) {
        case 0: // a byte flipped
            if (!line.isEmpty())
                line[input.ConsumeIntegralInRange<qsizetype>(0, line.size() - 1)] ^=
                    char(input.ConsumeIntegralInRange<int>(1, 255));
            break;
        case 1: // a line cut short
            line.truncate(input.ConsumeIntegralInRange<qsizetype>(0, line.size()));
            break;
        case 2: // two lines joined
            if (i + 1 < lines.size())
                lines[i] += lines.takeAt(i + 1);
            break;
        case 3: // a line duplicated
            lines.insert(pick(), line);
            break;
        case 4: // two lines swapped
            lines.swapItemsAt(i, pick());
            break;
        case 5: // a line deleted
            lines.removeAt(i);
            break;
        case 6:
            editValue(line, "number", editedNumber(input));
            break;
        case 7:
            editValue(line, "state",
                      QByteArray::fromStdString(input.PickValueInArray<std::string>(
                          {"reserved", "stamped", "failed", "reservd", ""})));
            break;
        case 8:
            editValue(line, "series", editedNumber(input));
            break;
        }
    }
    return lines.join('\n');
}

// The numbers the text's lines name: a JSON object's number (a series line's first number is
// yet to be handed out), any text of a line that is not JSON that looks like a number. A last line
// without its end counts only when it is a whole JSON object.
QSet<QString> namedNumbers(const QByteArray& text) {
    QSet<QString> named;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonDocument document = QJsonDocument::fromJson(lines[i]);
        if (document.isObject()) {
            named << document.object()[u"number"].toString().trimmed().toUpper();
        } else if (i + 1 < lines.size()) {
            // Every stretch of the line that could hold a number, at every start.
            const QString line = QString::fromLatin1(lines[i]).toUpper();
            for (qsizetype from = 0; from < line.size(); ++from)
                for (int length = 7; length <= 10 && from + length <= line.size(); ++length)
                    named << line.mid(from, length);
        }
    }
    return named;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_ledger";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Memory-backed where the machine has it: every reservation flushes to disk.
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/fuzz_ledger-XXXXXX")
                                 : QString());
    const QString path = dir.filePath(QStringLiteral("ledger.jsonl"));

    FuzzedDataProvider input(data, size);
    const QByteArray sound = soundLedger(input, path);
    const QByteArray text = damaged(input, sound);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        std::abort();
    file.close();

    const int wanted = input.ConsumeIntegralInRange<int>(1, 3);
    const LedgerReservation reservation =
        FileLedger(path, {}, QStringLiteral("fuzz"))
            .reserve(QStringList(wanted, QStringLiteral("t")), {});
    if (reservation.error) {
        // A sound ledger refuses only at the end of its series.
        if (text == sound && !reservation.error->message.contains(QStringLiteral("asked for left")))
            std::abort();
        return 0;
    }
    if (reservation.numbers.size() != wanted)
        std::abort();
    const QSet<QString> named = namedNumbers(text);
    for (const QString& number : reservation.numbers)
        if (named.contains(number))
            std::abort();
    // The new lines end the file and name the numbers handed out, in order; before them stands
    // the whole text, or all of it but a torn last line.
    const QList<QByteArray> lines = fileText(path).split('\n');
    const qsizetype added = lines.size() - 1 - wanted;
    if (added < 1 || !lines.last().isEmpty())
        std::abort();
    for (int k = 0; k < wanted; ++k)
        if (QJsonDocument::fromJson(lines[added + k]).object()[u"number"].toString() !=
            reservation.numbers[k])
            std::abort();
    const QByteArray head = lines.first(added).join('\n');
    if (!text.startsWith(head) || text.mid(head.size()).count('\n') > 1)
        std::abort();
    return 0;
}
