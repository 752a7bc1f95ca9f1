// Any line through the S-record parser, and any byte stream through the whole
// printer model: no crash, no hang; an accepted record rebuilds to the same line.
#include "core/SRecord.h"
#include "sim/PrinterModel.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const SRecordCheck check = parseSRecord(bytes);
    if (check.accepted &&
        makeSRecord(check.record.type, check.record.address, check.record.data).toUpper() !=
            bytes.toByteArray().toUpper())
        std::abort();
    PrinterModel printer;
    printer.feed(bytes);
    printer.endOfStream();
    printer.report().toJson();
    return 0;
}
