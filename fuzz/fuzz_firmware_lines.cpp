// Any file content through the firmware line reader, then each line through Str_To_Hex and
// the pair rule: no crash, no hang, and every line comes back byte for byte.
#include "core/FirmwareLineReader.h"
#include "core/HexPayload.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FirmwareLineReader reader(input);
    QByteArray joined;
    while (!reader.atEnd()) {
        const QByteArray line = reader.readLine();
        if (decodePairs(Str_To_Hex(QString::fromLatin1(line))) != line)
            std::abort();
        joined += line;
    }
    // Lines hold every byte but the CRs and LFs that end them.
    QByteArray expected = input;
    expected.replace("\r", "").replace("\n", "");
    if (joined != expected)
        std::abort();
    return 0;
}
