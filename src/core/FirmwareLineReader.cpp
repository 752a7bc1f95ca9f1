/*
 * Cuts off the next line and moves the position past its end.
 */
#include "core/FirmwareLineReader.h"

#include <algorithm>

QByteArray FirmwareLineReader::readLine() {
    const char* begin = bytes_.constData();
    const char* end = begin + bytes_.size();
    const char* lineEnd =
        std::find_if(begin + pos_, end, [](char c) { return c == '\r' || c == '\n'; });
    const QByteArray line = bytes_.mid(pos_, lineEnd - (begin + pos_));
    pos_ = lineEnd - begin;
    // CR LF is one line end, but LF CR is two, with an empty line between.
    if (lineEnd != end)
        pos_ += *lineEnd == '\r' && lineEnd + 1 != end && lineEnd[1] == '\n' ? 2 : 1;
    return line;
}
