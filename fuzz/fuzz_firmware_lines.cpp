// Any file content through the firmware line reader, then each line through Str_To_Hex and
// the pair rule: no crash, no hang, and every line comes back byte for byte.
#include "core/FirmwareLineReader.h"
#include "core/HexPayload.h"

#include <QTemporaryFile>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTemporaryFile file;
    if (!file.open())
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    FirmwareLineReader reader(file.fileName());
    if (!reader.open())
        return 0;
    QByteArray joined;
    while (!reader.atEnd()) {
        const QString line = reader.readLine();
        const QByteArray bytes = line.toLatin1();
        if (decodePairs(Str_To_Hex(line)) != bytes)
            std::abort();
        joined += bytes;
    }
    reader.close();
    // Lines hold every byte but the CRs and LFs that end them.
    QByteArray expected =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    expected.replace("\r", "").replace("\n", "");
    if (joined != expected)
        std::abort();
    return 0;
}
