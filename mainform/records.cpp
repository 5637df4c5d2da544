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

#include <algorithm>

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

std::string LeadForAppend(TextFile& file, const std::string* headers, size_t headerCount) {
    size_t lines = 0;
    size_t owed = 0; // lines the last header of the header scan still takes as its record's
    size_t lastSize = 0;
    bool lastEnded = true;
    std::string line;
    while (file.ReadLine(line, LineLimit)) {
        ++lines;
        lastSize = line.size();
        lastEnded = line.back() == '\n';
        // A last line without its line feed gets it below, and may so become a header.
        if (!lastEnded && lastSize < LineLimit)
            line += '\n';
        if (owed > 0)
            --owed;
        else if (std::find(headers, headers + headerCount, line) != headers + headerCount)
            owed = 3;
    }
    std::string lead;
    if (!lastEnded) {
        lead = "\n";
        // A last line read in full pieces ends at its last piece: the line feed is a line.
        if (lastSize == LineLimit) {
            ++lines;
            owed -= owed > 0;
        }
    }
    size_t empty = owed;
    empty += (4 - (lines + empty) % 4) % 4;
    return lead + std::string(empty, '\n');
}
