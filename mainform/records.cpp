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

bool NameLineMatches(const TextLine& line, const std::string& name) {
    return line.ended && line.Size() <= LineLimit && Trimmed(line.text) == Trimmed(name);
}

bool FindRecord(TextFile& file, const std::string& header, const std::string& name, size_t limit) {
    TextLine line;
    while (file.ReadLine(line, limit)) {
        if (!line.Is(header))
            continue;
        if (!file.ReadLine(line, limit))
            return false;
        if (NameLineMatches(line, name))
            return true;
    }
    return false;
}

bool ReadRecord(TextFile& file, RecordLines& record, bool& complete) {
    for (TextLine* line : {&record.name, &record.mgPerKg, &record.mgPerMl}) {
        line->text = {};
        line->ended = false;
    }
    if (!file.ReadLine(record.header, LineLimit))
        return false;
    complete = file.ReadLine(record.name, LineLimit) && file.ReadLine(record.mgPerKg, LineLimit) &&
               file.ReadLine(record.mgPerMl, LineLimit);
    return true;
}

bool ReadRecord(TextFile& file, Record& record, bool& complete) {
    RecordLines lines;
    if (!ReadRecord(file, lines, complete))
        return false;
    record = {lines.header.Full(), lines.name.Full(), lines.mgPerKg.Full(), lines.mgPerMl.Full()};
    return true;
}

std::string LeadForAppend(TextFile& file, const std::string* headers, size_t headerCount) {
    size_t lines = 0;
    size_t owed = 0; // lines the last header of the header scan still takes as its record's
    size_t lastSize = 0;
    bool lastEnded = true;
    TextLine line;
    while (file.ReadLine(line, LineLimit)) {
        ++lines;
        lastSize = line.Size();
        lastEnded = line.ended;
        // A last line without its line feed gets it below, and may so become a header.
        line.ended = lastEnded || lastSize < LineLimit;
        if (owed > 0)
            --owed;
        else if (std::any_of(headers, headers + headerCount,
                             [&](const std::string& header) { return line.Is(header); }))
            owed = 3;
    }
    size_t lead = 0;
    if (!lastEnded) {
        lead = 1;
        // A last line read in full pieces ends at its last piece: the line feed is a line.
        if (lastSize == LineLimit) {
            ++lines;
            owed -= owed > 0;
        }
    }
    size_t empty = owed;
    empty += (4 - (lines + empty) % 4) % 4;
    return std::string(lead + empty, '\n');
}
