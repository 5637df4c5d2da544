#include "mainform/records.h"

#include "platform/sysutils.h"

#include <algorithm>
#include <vector>

bool NameLineMatches(const TextLine& line, const std::string& name) {
    return line.ended && line.Size() <= LineLimit && Trimmed(line.text) == Trimmed(name);
}

namespace {

// A name found by its bytes: blanks around it aside, it stands within one line.
bool SearchableName(std::string_view text) {
    return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

bool IsHeader(const TextLine& line, const std::string* headers, size_t headerCount) {
    return std::any_of(headers, headers + headerCount,
                       [&](const std::string& header) { return line.Is(header); });
}

// Whether a line of this text, with its line feed, is one of the headers.
bool IsHeader(std::string_view text, const std::string* headers, size_t headerCount) {
    TextLine line;
    line.text = text;
    line.ended = true;
    return IsHeader(line, headers, headerCount);
}

// The data where every line comes whole: a line starts after each LF.
struct WholeLines {
    std::string_view data;

    // The start of the line that holds the byte at, an LF's or a byte in the line's text.
    size_t StartOf(size_t at) const { return data.rfind('\n', at) + 1; } // npos + 1 is 0
    // The start of the line before the one that starts at lineStart, past an LF.
    size_t Before(size_t lineStart) const {
        const size_t lf = lineStart - 1;
        return lf == 0 ? 0 : data.rfind('\n', lf - 1) + 1; // npos + 1 is 0
    }
    // The text ReadLine gives of the line from start to end, its LF or the end of the data.
    std::string_view Text(size_t start, size_t end) const {
        std::string_view text = data.substr(start, end - start);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        return text;
    }
    // Whether the line from start to the LF before next is the header.
    bool Is(size_t start, size_t next, const std::string& header) const {
        return IsHeader(Text(start, next - 1), &header, 1);
    }
    // Whether the header scan from first reads the header line at lineStart as a header, not
    // as the name of one just before it: so it does after an even run of header lines.
    bool ReadAsHeader(size_t first, size_t lineStart, const std::string& header) const {
        size_t run = 0;
        for (size_t at = lineStart; at > first && Is(Before(at), at, header); at = Before(at))
            ++run;
        return run % 2 == 0;
    }
};

// The header scan where every line comes whole: the lines that matter are those holding the
// name, each with the header line before it; a name is rarer in the file than a header.
bool FindRecordByName(TextFile& file, const std::string& header, const std::string& name,
                      size_t limit) {
    const WholeLines lines{std::string_view(file.RawBytes().data(), file.DataEnd())};
    const std::string_view text = Trimmed(name);
    const size_t first = file.RawPos();
    TextLine line;
    for (size_t from = first;;) {
        const size_t at = file.Find(text, from);
        const size_t lineEnd = at == std::string_view::npos ? at : lines.data.find('\n', at);
        if (lineEnd == std::string_view::npos)
            break;
        from = lineEnd + 1;
        const size_t lineStart = std::max(first, lines.StartOf(at));
        if (lineStart == first)
            continue;
        const size_t headerStart = lines.Before(lineStart);
        if (!lines.Is(headerStart, lineStart, header))
            continue;
        file.Seek(lineStart);
        if (file.ReadLine(line, limit) && NameLineMatches(line, name) &&
            lines.ReadAsHeader(first, headerStart, header))
            return true;
    }
    // Where the scan line by line would have stopped.
    file.Seek(lines.data.size());
    return false;
}

} // namespace

bool FindRecord(TextFile& file, const std::string& header, const std::string& name, size_t limit) {
    if (!header.empty() && header.back() == '\n' && SearchableName(Trimmed(name)) &&
        file.LinesFit(limit))
        return FindRecordByName(file, header, name, limit);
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

namespace {

bool RecordOf(const RecordLines& record, const std::string& header, const std::string& name) {
    return record.header.Is(header) && NameLineMatches(record.name, name);
}

// Where every line comes whole, a line is numbered by the LFs before it, so only the lines
// that hold the name need reading: each that is the second of its group names a record.
void ForEachRecordByName(TextFile& file, const std::string& header, const std::string& name,
                         const std::function<bool(const RecordLines&)>& found) {
    const WholeLines whole{std::string_view(file.RawBytes().data(), file.DataEnd())};
    const std::string_view text = Trimmed(name);
    size_t from = 0;
    size_t counted = 0; // the LFs before counted
    size_t lines = 0;
    RecordLines record;
    while (from < whole.data.size()) {
        const size_t at = file.Find(text, from);
        if (at == std::string_view::npos)
            return;
        const size_t lineStart = whole.StartOf(at);
        lines += file.CountLineFeeds(counted, lineStart);
        counted = lineStart;
        const size_t lineEnd = whole.data.find('\n', at);
        from = lineEnd == std::string_view::npos ? whole.data.size() : lineEnd + 1;
        if (lines % 4 != 1)
            continue;
        file.Seek(whole.Before(lineStart));
        if (ReadRecord(file, record) && RecordOf(record, header, name) && !found(record))
            return;
    }
}

} // namespace

void ForEachRecordOf(TextFile& file, const std::string& header, const std::string& name,
                     const std::function<bool(const RecordLines&)>& found) {
    file.Rewind();
    if (SearchableName(Trimmed(name)) && file.LinesFit(LineLimit)) {
        ForEachRecordByName(file, header, name, found);
        return;
    }
    RecordLines record;
    while (ReadRecord(file, record))
        if (RecordOf(record, header, name) && !found(record))
            return;
}

namespace {

// The lead from the empty lines the last record still owes and the count of lines.
std::string Lead(bool lastEnded, size_t lines, size_t owed) {
    const size_t empty = owed + (4 - (lines + owed) % 4) % 4;
    return std::string((lastEnded ? 0 : 1) + empty, '\n');
}

// Where every line comes whole, the lines are counted by their LFs and the header scan is
// taken up near the end: a line after three lines that are no headers belongs to no header's
// record, so the scan stands there as at the start of the file.
std::string LeadForAppendFromTail(TextFile& file, const std::string* headers, size_t headerCount) {
    const WholeLines whole{std::string_view(file.RawBytes().data(), file.DataEnd())};
    const size_t size = whole.data.size();
    const bool lastEnded = size == 0 || whole.data.back() == '\n';
    const size_t lines = file.CountLineFeeds(0, size) + (lastEnded ? 0 : 1);
    std::vector<bool> tail; // whether each line is a header, the last line first
    // A last line without its line feed gets it, so it is taken as ended.
    for (size_t next = lastEnded ? size : size + 1, plain = 0; plain < 3 && tail.size() < lines;) {
        const size_t start = whole.Before(next);
        tail.push_back(IsHeader(whole.Text(start, next - 1), headers, headerCount));
        plain = tail.back() ? 0 : plain + 1;
        next = start;
    }
    size_t owed = 0;
    for (auto header = tail.rbegin(); header != tail.rend(); ++header) {
        if (owed > 0)
            --owed;
        else if (*header)
            owed = 3;
    }
    file.Seek(size);
    return Lead(lastEnded, lines, owed);
}

} // namespace

std::string LeadForAppend(TextFile& file, const std::string* headers, size_t headerCount) {
    if (file.RawPos() == 0 && file.LinesFit(LineLimit))
        return LeadForAppendFromTail(file, headers, headerCount);
    return LeadForAppendLineByLine(file, headers, headerCount);
}

std::string LeadForAppendLineByLine(TextFile& file, const std::string* headers,
                                    size_t headerCount) {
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
        else if (IsHeader(line, headers, headerCount))
            owed = 3;
    }
    // A last line read in full pieces ends at its last piece: the line feed is a line.
    if (!lastEnded && lastSize == LineLimit) {
        ++lines;
        owed -= owed > 0;
    }
    return Lead(lastEnded, lines, owed);
}
