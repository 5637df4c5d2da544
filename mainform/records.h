#pragma once

#include "platform/sysutils.h"

#include <string>

// A data-file read takes at most this many bytes, the line feed counted.
constexpr size_t LineLimit = 79;
// The longest name that reads back as one line.
constexpr size_t LongestName = LineLimit - 1;

// A name line matches when every scan reads it whole and it names the drug, blanks around
// it aside, just as the list shows it.
inline bool NameLineMatches(const std::string& line, const std::string& name) {
    return !line.empty() && line.size() <= LineLimit && line.back() == '\n' &&
           Trim(line) == Trim(name);
}
