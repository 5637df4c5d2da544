// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/ratefile.h"

#include "platform/strings.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

using namespace RateFormat;

namespace {

// A no-break space, in UTF-8 or in Windows-1252, is a blank too where it stands around a header
// word: an editor or a spreadsheet may put one there, and nobody sees it.
std::string_view TrimmedHeader(std::string_view text) {
    for (;;) {
        text = Trimmed(text);
        if (text.starts_with("\xC2\xA0"))
            text.remove_prefix(2);
        else if (text.starts_with('\xA0'))
            text.remove_prefix(1);
        else if (text.ends_with("\xC2\xA0"))
            text.remove_suffix(2);
        else if (text.ends_with('\xA0'))
            text.remove_suffix(1);
        else
            return text;
    }
}

// Blanks around a header do not count, as around a name; case does.
std::optional<size_t> CategoryOf(const TextLine& line) {
    // A piece of a longer line is no header: only a whole line, or the last one.
    if (!line.ended && line.text.size() >= LineLimit)
        return std::nullopt;
    const std::string_view word = TrimmedHeader(line.text);
    const auto at = std::find(Headers.begin(), Headers.end(), word);
    if (at == Headers.end())
        return std::nullopt;
    return static_cast<size_t>(at - Headers.begin());
}

RateRecord Kept(const RecordLines& lines) {
    RateRecord record;
    record.category = lines.category;
    record.name = std::string(Trimmed(lines.name.text));
    record.mgPerKgLine = lines.lines > 2 ? lines.mgPerKg.Full() : "";
    record.mgPerMlLine = lines.lines > 3 ? lines.mgPerMl.Full() : "";
    record.lines = lines.lines;
    record.nameWhole = lines.lines > 1 && lines.name.ended;
    record.start = lines.start;
    record.valuesStart = lines.valuesStart;
    record.end = lines.end;
    record.valuesChangeable = lines.onWholeLines && lines.valuesOnOwnLine;
    return record;
}

bool MentionsCategory(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return std::any_of(Headers.begin(), Headers.end(), [&](std::string_view header) {
        return upper.find(header) != std::string::npos;
    });
}

std::string MiB(long long bytes) {
    return IntToStr((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

} // namespace

std::string RateFormat::LocalValue(std::string_view stored) {
    std::string value = Trim(std::string(stored));
    const size_t separators =
        std::count(value.begin(), value.end(), '.') + std::count(value.begin(), value.end(), ',');
    if (separators == 1)
        std::replace_if(
            value.begin(), value.end(), [](char c) { return c == '.' || c == ','; },
            DecimalSeparator());
    return value;
}

std::string RateFormat::StoredValue(const std::string& typed, float value) {
    const std::string plain = PlainDecimal(typed, LongestName);
    const std::string pattern = FormatFloat("##0.###", value);
    if (plain.empty())
        return FormatSingle("##0.###", value);
    return PlainDecimal(pattern, LongestName) == plain ? pattern : plain;
}

bool RateFile::Read(const std::string& path, const std::string& mode) {
    error.clear();
    refusal.clear();
    nulTail = 0;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > LargestFile) {
        refusal = "is " + MiB(st.st_size) + ", far larger than any drug list (at most " +
                  MiB(LargestFile) + ")";
    } else if (!file.Open(path, mode)) {
        error = file.LastError();
        return false;
    } else {
        // A file that grew but whose new bytes never reached the disk holds NULs there.
        dataMark = file.DataEnd();
        const std::string& raw = file.RawBytes();
        size_t tail = dataMark;
        while (tail > file.DataStart() && raw[tail - 1] == '\0')
            --tail;
        if (tail < dataMark && (tail == file.DataStart() || raw[tail - 1] == '\n')) {
            nulTail = dataMark - tail;
            file.EndDataAt(tail);
        }
        refusal = WhyNoDrugList();
    }
    if (refusal.empty())
        return true;
    file.Close();
    error = "the data file " + path + " " + refusal;
    return false;
}

// Why the bytes read cannot be a drug list, or nothing: nothing is ever written into such a
// file, as it would then hold two kinds of text.
std::string RateFile::WhyNoDrugList() {
    const std::string& raw = file.RawBytes();
    const auto startsWith = [&](std::string_view mark) {
        return raw.size() >= mark.size() && std::memcmp(raw.data(), mark.data(), mark.size()) == 0;
    };
    if (startsWith(std::string_view("\0\0\xFE\xFF", 4)) ||
        startsWith(std::string_view("\xFF\xFE\0\0", 4)))
        return "is in UTF-32, which Pellarin does not read: save it as plain text (UTF-8)";
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF"))
        return "is in UTF-16, which Pellarin does not read: save it as plain text (UTF-8)";
    const std::string_view data(raw.data(), file.DataEnd());
    if (data.find('\0') != std::string_view::npos)
        return "holds NUL bytes: it is not a text file";
    if (data.find('\n') == std::string_view::npos && data.find('\r') != std::string_view::npos)
        return "ends its lines with CR alone, which Pellarin does not read: save it with "
               "Windows or Unix line ends";
    const std::string_view text = data.substr(file.DataStart());
    bool anyRecord = false;
    ForEach([&](const RecordLines&) {
        anyRecord = true;
        return false;
    });
    // Drugs written in another form (a spreadsheet's export): an append would mix two forms.
    // A file with lines of no record but no such word (a title, say, left when the last drug
    // was deleted) is a list without drugs.
    if (!anyRecord && MentionsCategory(text))
        return "holds no drug records: it is not a Pellarin data file";
    return "";
}

void RateFile::ForEach(const std::function<bool(const RecordLines&)>& visit) {
    file.Rewind();
    scannedToEnd = false;
    lastRecord = {};
    RecordLines record;
    TextLine* const rest[] = {&record.name, &record.mgPerKg, &record.mgPerMl};
    for (;;) {
        record.start = file.RawPos();
        if (!file.ReadLine(record.header, LineLimit)) {
            scannedToEnd = true;
            return;
        }
        const auto category = CategoryOf(record.header);
        if (!category)
            continue;
        record.category = *category;
        record.lines = 1;
        for (TextLine* line : rest) {
            line->text = {};
            line->ended = false;
        }
        for (TextLine* line : rest) {
            if (!file.ReadLine(*line, LineLimit))
                break;
            ++record.lines;
            if (line == &record.name)
                record.valuesStart = file.RawPos();
        }
        if (record.lines == 1)
            record.valuesStart = file.RawPos();
        record.end = file.RawPos();
        const std::string& raw = file.RawBytes();
        record.onWholeLines = (record.start == file.DataStart() || raw[record.start - 1] == '\n') &&
                              (record.end == file.DataEnd() || raw[record.end - 1] == '\n');
        // A name line without its line feed is whole only as the last line of the data.
        record.valuesOnOwnLine =
            record.lines > 1 && (record.name.ended || record.name.text.size() < LineLimit);
        const TextLine* read[] = {&record.header, &record.name, &record.mgPerKg, &record.mgPerMl};
        lastRecord = {record.lines, record.end, read[record.lines - 1]->text.size() >= LineLimit};
        if (!visit(record))
            return;
    }
}

std::vector<RateRecord> RateFile::RecordsOf(size_t category, std::string_view name, bool caseless) {
    const std::string_view wanted = Trimmed(name);
    std::vector<RateRecord> exact, alike;
    ForEach([&](const RecordLines& record) {
        if (record.category != category || record.lines < 2)
            return true;
        const std::string_view listed = Trimmed(record.name.text);
        if (listed == wanted)
            exact.push_back(Kept(record));
        else if (caseless && exact.empty() && SameButCase(listed, wanted))
            alike.push_back(Kept(record));
        return true;
    });
    return exact.empty() ? alike : exact;
}

std::string RateFile::WithLineEnds(std::string_view text) const {
    const std::string_view data = std::string_view(file.RawBytes())
                                      .substr(file.DataStart(), file.DataEnd() - file.DataStart());
    bool anyEnd = false;
    bool allLf = true;
    for (size_t at = data.find('\n'); at != std::string_view::npos && allLf;
         at = data.find('\n', at + 1)) {
        anyEnd = true;
        allLf = at == 0 || data[at - 1] != '\r';
    }
    if (anyEnd && allLf)
        return std::string(text);
    return CrLf(text);
}

const RateRecord* NthComplete(const std::vector<RateRecord>& records, size_t n) {
    for (const RateRecord& record : records)
        if (record.Complete() && n-- == 0)
            return &record;
    return nullptr;
}

std::optional<std::string> RateFile::NameInFileEncoding(const std::string& typed) const {
    // Only a name that is no ASCII asks which encoding the file is in.
    if (IsAscii(typed) || IsUtf8(std::string_view(file.RawBytes())
                                     .substr(file.DataStart(), file.DataEnd() - file.DataStart())))
        return typed;
    return ToCp1252(typed);
}
