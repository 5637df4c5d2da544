#include "mainform/records.h"

std::string_view Trimmed(std::string_view s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32)
        --last;
    return s.substr(first, last - first);
}

bool NameLineMatches(const std::string& line, const std::string& name) {
    return !line.empty() && line.size() <= LineLimit && line.back() == '\n' &&
           Trimmed(line) == Trimmed(name);
}

bool FindRecord(TextFile& file, const std::string& header, const std::string& name, size_t limit) {
    std::string line;
    while (file.ReadLine(line, limit)) {
        if (line != header)
            continue;
        if (!file.ReadLine(line, limit))
            return false;
        if (NameLineMatches(line, name))
            return true;
    }
    return false;
}

bool ReadRecord(TextFile& file, Record& record, bool& complete) {
    // Cleared, not replaced: the strings keep their room from one record to the next.
    record.header.clear();
    record.name.clear();
    record.mgPerKg.clear();
    record.mgPerMl.clear();
    if (!file.ReadLine(record.header, LineLimit))
        return false;
    complete = file.ReadLine(record.name, LineLimit) && file.ReadLine(record.mgPerKg, LineLimit) &&
               file.ReadLine(record.mgPerMl, LineLimit);
    return true;
}
