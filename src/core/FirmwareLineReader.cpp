#include "core/FirmwareLineReader.h"

#include <algorithm>

QString FirmwareLineReader::readLine() {
    const char* begin = bytes_.constData();
    const char* end = begin + bytes_.size();
    const char* lineEnd =
        std::find_if(begin + pos_, end, [](char c) { return c == '\r' || c == '\n'; });
    const QString line = QString::fromLatin1(begin + pos_, lineEnd - (begin + pos_));
    pos_ = lineEnd - begin;
    if (lineEnd != end)
        pos_ += *lineEnd == '\r' && lineEnd + 1 != end && lineEnd[1] == '\n' ? 2 : 1;
    return line;
}
