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

// The header a line names by its length alone, where no blank stands around it: no two header
// words are of one length.
constexpr int HeaderOfLength[] = {-1, -1, -1, -1, -1, -1, 2, 4, 3, 0, 1, 5};
static_assert(Headers[2].size() == 6 && Headers[4].size() == 7 && Headers[3].size() == 8 &&
              Headers[0].size() == 9 && Headers[1].size() == 10 && Headers[5].size() == 11);

// A byte that a blank around a header word may end or start with: one trimmed away, or one of a
// no-break space.
bool MayBeBlank(unsigned char c) {
    return c <= ' ' || c == 0xA0 || c == 0xC2;
}

// The bytes of two words of one length from 6 to 11, compared in two loads that overlap.
bool SameWord(const char* a, const char* b, size_t length) {
    const auto load = [](const char* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (length >= 8)
        return load(a, uint64_t{}) == load(b, uint64_t{}) &&
               load(a + length - 8, uint64_t{}) == load(b + length - 8, uint64_t{});
    return load(a, uint32_t{}) == load(b, uint32_t{}) &&
           load(a + length - 4, uint32_t{}) == load(b + length - 4, uint32_t{});
}

std::optional<size_t> HeaderCategory(std::string_view text, bool ended) {
    if (text.empty() || MayBeBlank(static_cast<unsigned char>(text.front())) ||
        MayBeBlank(static_cast<unsigned char>(text.back())))
        return RateFormat::CategoryOfPlain(text, ended);
    if (text.size() >= std::size(HeaderOfLength) || HeaderOfLength[text.size()] < 0)
        return std::nullopt;
    const auto category = static_cast<size_t>(HeaderOfLength[text.size()]);
    if (!SameWord(text.data(), Headers[category].data(), text.size()))
        return std::nullopt;
    return category;
}

// A byte in lower case where it is an ASCII letter.
unsigned char Folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// A name as the list shows it: most have no blank around them to trim.
std::string_view Listed(std::string_view text) {
    return text.empty() || static_cast<unsigned char>(text.front()) <= ' ' ||
                   static_cast<unsigned char>(text.back()) <= ' '
               ? Trimmed(text)
               : text;
}

} // namespace

std::optional<size_t> RateFormat::CategoryOfPlain(std::string_view text, bool ended) {
    // A piece of a longer line is no header: only a whole line, or the last one.
    if (!ended && text.size() >= LineLimit)
        return std::nullopt;
    const std::string_view word = TrimmedHeader(text);
    const auto at = std::find(Headers.begin(), Headers.end(), word);
    if (at == Headers.end())
        return std::nullopt;
    return static_cast<size_t>(at - Headers.begin());
}

std::optional<size_t> RateFormat::CategoryOf(std::string_view text, bool ended) {
    return HeaderCategory(text, ended);
}

namespace {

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
    record.wholeLines = lines.onWholeLines;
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

bool RateFile::Read(const std::string& from, const std::string& mode) {
    path = from;
    error.clear();
    refusal.clear();
    nulTail = 0;
    places.reset();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > LargestFile) {
        refusal = "is " + MiB(st.st_size) + ", far larger than any drug list (at most " +
                  MiB(LargestFile) + ")";
        file.Close();
        error = "the data file " + path + " " + refusal;
        return false;
    }
    if (!file.Open(path, mode)) {
        error = file.LastError();
        return false;
    }
    return Examine();
}

bool RateFile::Adopt(const std::string& to, std::string bytes, const FileSignature& signature) {
    path = to;
    error.clear();
    refusal.clear();
    nulTail = 0;
    places.reset();
    file.OpenBytes(std::move(bytes), signature);
    return Examine();
}

bool RateFile::Examine() {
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
    if (refusal.empty())
        return true;
    file.Close();
    error = "the data file " + path + " " + refusal;
    return false;
}

bool RateFile::Unchanged() const {
    return file.IsOpen() && SignatureOf(path) == file.Signature();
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

bool RateFile::NextRecord(RecordLines& record) {
    for (;;) {
        record.start = file.RawPos();
        if (!file.ReadLine(record.header, LineLimit))
            return false;
        const auto category = HeaderCategory(record.header.text, record.header.ended);
        if (!category)
            continue;
        record.category = *category;
        break;
    }
    // A line it lacks reads as empty.
    record.lines = 1;
    const auto lack = [](TextLine& line) {
        line.text = {};
        line.ended = false;
    };
    if (!file.ReadLine(record.name, LineLimit)) {
        record.valuesStart = file.RawPos();
        lack(record.mgPerKg);
        lack(record.mgPerMl);
    } else {
        record.lines = 2;
        record.valuesStart = file.RawPos();
        if (!file.ReadLine(record.mgPerKg, LineLimit))
            lack(record.mgPerMl);
        else if (file.ReadLine(record.mgPerMl, LineLimit))
            record.lines = 4;
        else
            record.lines = 3;
    }
    record.end = file.RawPos();
    const std::string& raw = file.RawBytes();
    record.onWholeLines = (record.start == file.DataStart() || raw[record.start - 1] == '\n') &&
                          (record.end == file.DataEnd() || raw[record.end - 1] == '\n');
    // A name line without its line feed is whole only as the last line of the data.
    record.valuesOnOwnLine =
        record.lines > 1 && (record.name.ended || record.name.text.size() < LineLimit);
    return true;
}

void RateFile::ReadRecordAt(size_t start, RecordLines& record) {
    file.SeekTo(start);
    NextRecord(record);
}

RateFile::Place RateFile::PlaceOf(const RecordLines& record) const {
    Place place;
    place.start = static_cast<uint32_t>(record.start);
    place.category = static_cast<uint8_t>(record.category);
    place.lines = static_cast<uint8_t>(record.lines);
    if (record.lines > 1) {
        const std::string& raw = file.RawBytes();
        const std::string_view name = Listed(record.name.text);
        place.nameInRaw = name.data() >= raw.data() && name.data() <= raw.data() + raw.size();
        if (place.nameInRaw) {
            place.nameAt = static_cast<uint32_t>(name.data() - raw.data());
            place.nameLength = static_cast<uint8_t>(name.size());
            place.nameFirst = name.empty() ? 0 : Folded(name.front());
        }
    }
    return place;
}

template <class Visit> void RateFile::Scan(Visit&& visit) {
    file.Rewind();
    // Places fit in 32 bits: the largest file read is far smaller.
    const bool noting = !places && file.RawBytes().size() <= UINT32_MAX;
    auto noted = std::make_shared<Places>();
    if (noting)
        noted->reserve(file.DataEnd() / 32);
    RecordLines record;
    while (NextRecord(record)) {
        if (noting)
            noted->push_back(PlaceOf(record));
        if (!visit(record))
            return;
    }
    if (noting) {
        noted->shrink_to_fit();
        places = std::move(noted);
    }
}

void RateFile::ForEach(const std::function<bool(const RecordLines&)>& visit) {
    Scan(visit);
}

std::vector<RateRecord> RateFile::RecordsOfByScan(size_t category, std::string_view name,
                                                  bool caseless) {
    const std::string_view wanted = Trimmed(name);
    std::vector<RateRecord> exact, alike;
    Scan([&](const RecordLines& record) {
        if (record.category != category || record.lines < 2)
            return true;
        const std::string_view text = record.name.text;
        // Most names have no blank around them to trim.
        const std::string_view listed = text.empty() ||
                                                static_cast<unsigned char>(text.front()) <= ' ' ||
                                                static_cast<unsigned char>(text.back()) <= ' '
                                            ? Trimmed(text)
                                            : text;
        if (listed == wanted)
            exact.push_back(Kept(record));
        else if (caseless && exact.empty() && SameButCase(listed, wanted))
            alike.push_back(Kept(record));
        return true;
    });
    return exact.empty() ? alike : exact;
}

std::vector<RateRecord> RateFile::RecordsOf(size_t category, std::string_view name, bool caseless) {
    if (!places)
        return RecordsOfByScan(category, name, caseless);
    const std::string_view wanted = Trimmed(name);
    const unsigned char wantedFirst = wanted.empty() ? 0 : Folded(wanted.front());
    const std::string& raw = file.RawBytes();
    std::vector<RateRecord> exact, alike;
    RecordLines record;
    for (const Place& place : *places) {
        if (place.category != category || place.lines < 2)
            continue;
        bool read = false;
        std::string_view listed;
        if (place.nameInRaw) {
            // A name of another length is not the name, and one whose first character is
            // another ASCII letter is not alike either, as SameButCase has it.
            const bool asciiApart = place.nameLength > 0 && !wanted.empty() &&
                                    place.nameFirst < 128 && wantedFirst < 128 &&
                                    place.nameFirst != wantedFirst;
            if (place.nameLength != wanted.size() && (!caseless || !exact.empty() || asciiApart))
                continue;
            listed = std::string_view(raw).substr(place.nameAt, place.nameLength);
        } else {
            ReadRecordAt(place.start, record);
            read = true;
            listed = Trimmed(record.name.text);
        }
        const bool same = listed == wanted;
        if (!same && !(caseless && exact.empty() && SameButCase(listed, wanted)))
            continue;
        if (!read)
            ReadRecordAt(place.start, record);
        (same ? exact : alike).push_back(Kept(record));
    }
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
