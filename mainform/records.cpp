#include "mainform/records.h"

#include "platform/sysutils.h"

#include <algorithm>
#include <cstring>

bool NameLineMatches(const TextLine& line, const std::string& name) {
    return line.ended && line.Size() <= LineLimit && Trimmed(line.text) == Trimmed(name);
}

namespace {

// The header scan where every line comes whole: the lines that matter are the headers, found
// by their bytes after an LF, and the name line after each.
bool FindRecordByHeaders(TextFile& file, const std::string& header, const std::string& name,
                         size_t limit) {
    const std::string_view data(file.RawBytes().data(), file.DataEnd());
    const std::string_view text(header.data(), header.size() - 1);
    size_t from = file.RawPos();
    TextLine line;
    for (;;) {
        const auto* found = static_cast<const char*>(
            ::memmem(data.data() + from, data.size() - from, text.data(), text.size()));
        if (!found)
            break;
        const auto at = static_cast<size_t>(found - data.data());
        const size_t after = at + text.size();
        const bool lineStart = at == 0 || data[at - 1] == '\n';
        const size_t lineEnd = after < data.size() && data[after] == '\r' ? after + 1 : after;
        if (!lineStart || lineEnd >= data.size() || data[lineEnd] != '\n') {
            from = at + 1;
            continue;
        }
        file.Seek(lineEnd + 1);
        if (!file.ReadLine(line, limit))
            return false;
        if (NameLineMatches(line, name))
            return true;
        from = file.RawPos();
    }
    // Where the scan line by line would have stopped.
    file.Seek(data.size());
    return false;
}

} // namespace

bool FindRecord(TextFile& file, const std::string& header, const std::string& name, size_t limit) {
    if (!header.empty() && header.back() == '\n' && file.LinesFit(limit))
        return FindRecordByHeaders(file, header, name, limit);
    return FindRecordLineByLine(file, header, name, limit);
}

bool FindRecordLineByLine(TextFile& file, const std::string& header, const std::string& name,
                          size_t limit) {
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

bool ReadRecord(TextFile& file, RecordLines& record) {
    for (TextLine* line : {&record.name, &record.mgPerKg, &record.mgPerMl}) {
        line->text = {};
        line->ended = false;
    }
    record.start = file.RawPos();
    if (!file.ReadLine(record.header, LineLimit))
        return false;
    record.complete = file.ReadLine(record.name, LineLimit) &&
                      file.ReadLine(record.mgPerKg, LineLimit) &&
                      file.ReadLine(record.mgPerMl, LineLimit);
    record.end = file.RawPos();
    return true;
}

bool ReadRecord(TextFile& file, Record& record, bool& complete) {
    RecordLines lines;
    if (!ReadRecord(file, lines))
        return false;
    complete = lines.complete;
    record = {lines.header.Full(), lines.name.Full(), lines.mgPerKg.Full(), lines.mgPerMl.Full()};
    return true;
}

namespace {

bool RecordOf(const RecordLines& record, const std::string& header, const std::string& name) {
    return record.header.Is(header) && NameLineMatches(record.name, name);
}

// Where every line comes whole, a line is numbered by the LFs before it, so only the lines
// that hold the name need reading: each that is the second of its group names a record.
void ForEachRecordByName(TextFile& file, const std::string& header, const std::string& name,
                         const std::function<bool(const RecordLines&)>& found) {
    const std::string_view data(file.RawBytes().data(), file.DataEnd());
    const std::string_view text = Trimmed(name);
    size_t from = 0;
    size_t counted = 0; // the LFs before counted
    size_t lines = 0;
    RecordLines record;
    while (from < data.size()) {
        const auto* hit = static_cast<const char*>(
            ::memmem(data.data() + from, data.size() - from, text.data(), text.size()));
        if (!hit)
            return;
        const auto at = static_cast<size_t>(hit - data.data());
        const size_t lineStart = data.rfind('\n', at) + 1; // npos + 1 is 0
        lines += file.CountLineFeeds(counted, lineStart);
        counted = lineStart;
        const size_t lineEnd = data.find('\n', at);
        from = lineEnd == std::string_view::npos ? data.size() : lineEnd + 1;
        if (lines % 4 != 1)
            continue;
        file.Seek(lineStart < 2 ? 0 : data.rfind('\n', lineStart - 2) + 1);
        if (ReadRecord(file, record) && RecordOf(record, header, name) && !found(record))
            return;
    }
}

} // namespace

void ForEachRecordOf(TextFile& file, const std::string& header, const std::string& name,
                     const std::function<bool(const RecordLines&)>& found) {
    file.Rewind();
    const std::string_view text = Trimmed(name);
    if (!text.empty() && text.find_first_of("\r\n") == std::string_view::npos &&
        file.LinesFit(LineLimit)) {
        ForEachRecordByName(file, header, name, found);
        return;
    }
    RecordLines record;
    while (ReadRecord(file, record))
        if (RecordOf(record, header, name) && !found(record))
            return;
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
