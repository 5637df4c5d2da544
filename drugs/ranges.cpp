// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/ranges.h"

#include "drugs/ratefile.h"
#include "platform/filelock.h"
#include "platform/safereplace.h"
#include "platform/strings.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <sys/stat.h>

using namespace RangeFormat;

namespace {

constexpr char CtrlZ = 26;
const std::string EnDash = "\xE2\x80\x93";

// The cells of the record that starts at pos, unquoted, in the file's own bytes, into cells
// (whose room is used again); pos and line move past it. A cell in double quotes may hold tabs,
// quotes (doubled) and line breaks; a quote that is never closed is a character like any other,
// so the rest of the file still reads, and unclosed tells of it.
void SplitRecord(std::string_view data, size_t& pos, int& line, std::vector<std::string>& cells,
                 bool* unclosed = nullptr) {
    size_t count = 0;
    for (;;) {
        if (count == cells.size())
            cells.emplace_back();
        std::string& cell = cells[count++];
        cell.clear();
        if (pos < data.size() && data[pos] == '"') {
            int breaks = 0;
            size_t at = pos + 1;
            bool closed = false;
            while (at < data.size()) {
                const char c = data[at++];
                if (c == '"') {
                    if (at < data.size() && data[at] == '"') {
                        cell += '"';
                        ++at;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (c == '\n')
                    ++breaks;
                if (c != '\r')
                    cell += c;
            }
            if (closed) {
                line += breaks;
                pos = at;
            } else {
                cell.clear();
                if (unclosed)
                    *unclosed = true;
            }
        }
        // The rest of the cell up to its tab or line end; carriage returns are no text.
        size_t end = pos;
        while (end < data.size() && data[end] != '\t' && data[end] != '\n')
            ++end;
        for (size_t from = pos; from < end;) {
            const size_t cr = std::min(data.find('\r', from), end);
            cell.append(data, from, cr - from);
            from = cr + 1;
        }
        pos = end;
        if (pos < data.size() && data[pos] == '\t') {
            ++pos;
            continue;
        }
        if (pos < data.size()) {
            ++pos;
            ++line;
        }
        cells.resize(count);
        return;
    }
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A number as the window writes it: the locale's separator, no trailing zeros.
std::string Amount(long double value) {
    return FormatFloat("##0.######", value);
}

std::string Capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string WithArticle(const std::string& species) {
    const bool vowel = !species.empty() && species[0] != 0 && std::strchr("aeiouAEIOU", species[0]);
    return (vowel ? "an " : "a ") + species;
}

std::string ForSpecies(const std::string& species) {
    return species.empty() ? "" : " for " + WithArticle(species);
}

// "0.2–0.5 mg/kg", "at least 0.2 mg/kg", "up to 0.5 mg/kg"; empty where neither is set.
std::string RangeWords(const DoseRange& row) {
    if (row.lowest && row.highest)
        return *row.lowest == *row.highest
                   ? Amount(*row.lowest) + " mg/kg"
                   : Amount(*row.lowest) + EnDash + Amount(*row.highest) + " mg/kg";
    if (row.lowest)
        return "at least " + Amount(*row.lowest) + " mg/kg";
    if (row.highest)
        return "up to " + Amount(*row.highest) + " mg/kg";
    return "";
}

std::string SpeciesName(const std::string& species) {
    return species.empty() ? "every species" : species;
}

// Reads an amount cell: empty is none; false where it is no number, or below 0.
std::string ReadAmount(Column column, std::string_view text, std::optional<float>& out) {
    const std::string_view trimmed = Trimmed(text);
    out.reset();
    if (trimmed.empty())
        return "";
    const std::string title(Titles[column]);
    try {
        out = ToSingle(StrToFloat(RateFormat::LocalValue(trimmed)));
    } catch (const Exception&) {
        return title + " " + Quoted(trimmed) + " is not a number";
    }
    if (*out < 0)
        return title + ", " + std::string(trimmed) + ", is below 0";
    return "";
}

// The cells from Species on, read into a row; why they cannot be used, or nothing.
std::string ReadValues(const std::array<std::string_view, EditedColumns>& cells, DoseRange& row) {
    const auto cell = [&](Column column) { return cells[column - Species]; };
    row.species = std::string(Trimmed(cell(Species)));
    row.note = std::string(Trimmed(cell(Note)));
    const std::pair<Column, std::optional<float>*> amounts[] = {
        {Lowest, &row.lowest}, {Highest, &row.highest}, {Limit, &row.limit}, {Most, &row.most}};
    for (const auto& [column, value] : amounts)
        if (std::string why = ReadAmount(column, cell(column), *value); !why.empty())
            return why;
    if (row.lowest && row.highest && *row.lowest > *row.highest)
        return std::string(Titles[Lowest]) + " (" + Amount(*row.lowest) + ") is above " +
               std::string(Titles[Highest]) + " (" + Amount(*row.highest) + ")";
    const std::string_view never = Trimmed(cell(Never));
    if (SameWord(never, "yes"))
        row.never = true;
    else if (!never.empty() && !SameWord(never, "no"))
        return "Never " + Quoted(never) + " is neither yes nor empty";
    return "";
}

std::string Joined(const std::vector<std::string>& cells) {
    std::string row;
    for (size_t i = 0; i < cells.size(); ++i) {
        const std::string& cell = cells[i];
        const bool quote = cell.find_first_of("\t\"\r\n") != std::string::npos;
        if (i > 0)
            row += '\t';
        if (!quote) {
            row += cell;
            continue;
        }
        row += '"';
        for (const char c : cell) {
            row += c;
            if (c == '"')
                row += '"';
        }
        row += '"';
    }
    return row;
}

} // namespace

std::string RangeFormat::PathBeside(const std::string& dataFile) {
    const size_t slash = dataFile.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = dataFile.rfind('.');
    // A name that only starts with a dot (".drugs") has no extension.
    if (dot == std::string::npos || dot <= name)
        return dataFile + ".ranges";
    return dataFile.substr(0, dot) + ".ranges";
}

std::string RangeFormat::HeaderRow() {
    std::vector<std::string> titles(Titles.begin(), Titles.end());
    return Joined(titles);
}

std::string RangeTable::Key(size_t category, std::string_view drug) {
    // Names alike but for case (SameButCase) must share a key: ASCII is folded, and each other
    // character is a mark, its case then compared in full. So are k and s, which have partners
    // beyond ASCII (the Kelvin sign, the long s); a byte-order mark in front is no character.
    if (drug.starts_with("\xEF\xBB\xBF"))
        drug.remove_prefix(3);
    std::string key(1, static_cast<char>('0' + category));
    key.reserve(drug.size() + 1);
    for (const char c : drug) {
        const auto byte = static_cast<unsigned char>(c);
        const char lower = AsciiLower(c);
        if (byte >= 0x80 ? byte >= 0xC0 : lower == 'k' || lower == 's')
            key += '\x80';
        else if (byte < 0x80)
            key += lower;
    }
    return key;
}

std::string RangeTable::Decoded(std::string_view cell) const {
    if (!cp1252)
        return std::string(cell);
    // A single byte of 0x80 or more is never UTF-8: alone, it converts as Windows-1252.
    static const std::array<std::string, 128> high = [] {
        std::array<std::string, 128> table;
        for (size_t b = 0; b < table.size(); ++b)
            table[b] = ToUtf8(std::string(1, static_cast<char>(0x80 + b)));
        return table;
    }();
    std::string text;
    text.reserve(cell.size());
    for (const char c : cell) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            text += c;
        else
            text += high[byte - 0x80];
    }
    return text;
}

std::string RangeTable::Cell(const std::vector<std::string>& cells, Column column) const {
    std::string room;
    return std::string(CellView(cells, column, room));
}

std::string_view RangeTable::CellView(const std::vector<std::string>& cells, Column column,
                                      std::string& room) const {
    const int at = columnOf[column];
    if (at < 0 || static_cast<size_t>(at) >= cells.size())
        return {};
    const std::string& cell = cells[static_cast<size_t>(at)];
    if (!cp1252)
        return Trimmed(cell);
    room = Decoded(cell);
    return Trimmed(room);
}

bool RangeTable::Parse(std::string bytes) {
    raw = std::move(bytes);
    records.clear();
    ranges.clear();
    problems.clear();
    index.clear();
    refusal.clear();
    cp1252 = false;
    lineEnd = "\r\n";
    for (size_t c = 0; c < ColumnCount; ++c)
        columnOf[c] = static_cast<int>(c);
    columns = ColumnCount;
    headerRecord = -1;
    unclosedLine = 0;

    const auto startsWith = [&](std::string_view mark) {
        return raw.size() >= mark.size() && std::memcmp(raw.data(), mark.data(), mark.size()) == 0;
    };
    dataStart = startsWith("\xEF\xBB\xBF") ? 3 : 0;
    dataEnd = std::min(raw.find(CtrlZ, dataStart), raw.size());
    const std::string_view data = std::string_view(raw).substr(dataStart, dataEnd - dataStart);
    if (startsWith(std::string_view("\0\0\xFE\xFF", 4)) ||
        startsWith(std::string_view("\xFF\xFE\0\0", 4)))
        refusal = "is in UTF-32, which Pellarin does not read: save it as UTF-8 text";
    else if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF"))
        refusal = "is in UTF-16, which Pellarin does not read: save it as UTF-8 text";
    else if (data.find('\0') != std::string_view::npos)
        refusal = "holds NUL bytes: it is not a text file";
    else if (data.find('\n') == std::string_view::npos && data.find('\r') != std::string_view::npos)
        refusal = "ends its lines with CR alone, which Pellarin does not read: save it with "
                  "Windows or Unix line ends";
    if (!refusal.empty()) {
        dataEnd = dataStart;
        return false;
    }
    cp1252 = !IsUtf8(data);
    if (const size_t feed = data.find('\n'); feed != std::string_view::npos)
        lineEnd = feed > 0 && data[feed - 1] == '\r' ? "\r\n" : "\n";

    bool headerMissing = false;
    std::vector<std::string> cells;
    const size_t lines = static_cast<size_t>(std::count(data.begin(), data.end(), '\n')) + 1;
    records.reserve(lines);
    ranges.reserve(lines);
    index.reserve(lines);
    size_t pos = 0;
    int line = 1;
    while (pos < data.size()) {
        Record record;
        record.start = dataStart + pos;
        record.line = line;
        bool unclosed = false;
        SplitRecord(data, pos, line, cells, &unclosed);
        record.end = dataStart + pos;
        // How such a row reads hangs on whether a quote comes later in the file: no row of it
        // is used, and none is written until it is mended.
        if (unclosed && unclosedLine == 0)
            unclosedLine = record.line;
        const bool blank = std::all_of(cells.begin(), cells.end(),
                                       [](const std::string& c) { return Trimmed(c).empty(); });
        if (blank || Trimmed(cells.front()).starts_with("#")) {
            records.push_back(std::move(record));
            continue;
        }
        if (headerRecord < 0 && !headerMissing) {
            std::array<int, ColumnCount> named;
            named.fill(-1);
            for (size_t c = 0; c < ColumnCount; ++c)
                for (size_t i = 0; i < cells.size() && named[c] < 0; ++i)
                    if (SameWord(Trimmed(cells[i]), Titles[c]))
                        named[c] = static_cast<int>(i);
            const std::string where = "line " + IntToStr(record.line) + ": ";
            const std::string text = Decoded(raw.substr(record.start, record.end - record.start));
            if (named[Category] >= 0 && named[Drug] >= 0) {
                columnOf = named;
                columns = cells.size();
                // Columns may be left out; where the header has a title Pellarin does not know
                // too, it may stand for one left out, misspelt, and that is told.
                const bool unknown =
                    std::any_of(cells.begin(), cells.end(), [](const std::string& c) {
                        return !Trimmed(c).empty() &&
                               std::none_of(Titles.begin(), Titles.end(),
                                            [&](std::string_view title) {
                                                return SameWord(Trimmed(c), title);
                                            });
                    });
                for (size_t c = 0; c < ColumnCount && unknown; ++c)
                    if (named[c] < 0)
                        problems.push_back({record.line,
                                            where + "the header row has no column " +
                                                Quoted(Titles[c]) + ", so none of it is read",
                                            text, false});
                record.kind = Record::Header;
                headerRecord = static_cast<int>(records.size());
                records.push_back(std::move(record));
                continue;
            }
            std::string order;
            for (const std::string_view title : Titles)
                order += (order.empty() ? "" : ", ") + std::string(title);
            problems.push_back({record.line,
                                where +
                                    "the first row names no columns, so they are read in the "
                                    "order of the header row: " +
                                    order,
                                text, false});
            headerMissing = true;
        }
        Classify(record, cells, unclosed);
        records.push_back(std::move(record));
    }
    return true;
}

void RangeTable::Classify(Record& record, const std::vector<std::string>& cells, bool unclosed) {
    record.kind = Record::Data;
    const auto tell = [&](const std::string& why) {
        problems.push_back({record.line, "line " + IntToStr(record.line) + ": " + why,
                            Decoded(raw.substr(record.start, record.end - record.start))});
    };
    std::string room;
    const std::string_view category = CellView(cells, Category, room);
    const auto header = std::find_if(RateFormat::Headers.begin(), RateFormat::Headers.end(),
                                     [&](std::string_view h) { return SameWord(h, category); });
    record.drug = Cell(cells, Drug);
    if (category.empty())
        return tell("no category is given");
    if (header == RateFormat::Headers.end()) {
        std::string known;
        for (const std::string_view h : RateFormat::Headers)
            known += (known.empty() ? "" : ", ") + std::string(h);
        return tell(Quoted(category) + " is none of the categories " + known);
    }
    record.category = static_cast<int>(header - RateFormat::Headers.begin());
    if (record.drug.empty())
        return tell("no drug is named");
    if (unclosed)
        return tell("a cell starts with a quote that is never closed");

    DoseRange row;
    row.category = static_cast<size_t>(record.category);
    row.drug = record.drug;
    row.line = record.line;
    std::array<std::string, EditedColumns> rooms;
    std::array<std::string_view, EditedColumns> views;
    for (size_t c = 0; c < EditedColumns; ++c)
        views[c] = CellView(cells, static_cast<Column>(Species + c), rooms[c]);
    if (std::string why = ReadValues(views, row); !why.empty())
        return tell(why);

    std::vector<uint32_t>& same = index[Key(row.category, row.drug)];
    for (const uint32_t earlier : same) {
        const DoseRange& other = ranges[earlier];
        if (SameButCase(other.drug, row.drug) && SameButCase(other.species, row.species))
            return tell("a second row for " + row.drug + " and " + SpeciesName(row.species) +
                        " in " + std::string(RateFormat::Headers[row.category]) +
                        "; the row on line " + IntToStr(other.line) + " is used");
    }
    record.usable = static_cast<int>(ranges.size());
    same.push_back(static_cast<uint32_t>(ranges.size()));
    ranges.push_back(std::move(row));
}

bool RangeTable::Read(const std::string& path) {
    exists = false;
    error.clear();
    struct stat st;
    const bool found = ::stat(path.c_str(), &st) == 0;
    // Beside a data file that cannot be there, there is no ranges file either.
    if (!found && (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)) {
        Parse("");
        return true;
    }
    exists = true;
    const std::string name = "the dose ranges file " + path + " ";
    if (found && S_ISDIR(st.st_mode)) {
        Parse("");
        error = name + "is a folder, not a file";
        return false;
    }
    if (found && S_ISREG(st.st_mode) && st.st_size > LargestFile) {
        Parse("");
        error = name + "is " + IntToStr((st.st_size + (1 << 20) - 1) >> 20) +
                " MiB, far larger than any ranges file (at most " + IntToStr(LargestFile >> 20) +
                " MiB)";
        return false;
    }
    TextFile file;
    if (!file.Open(path, "rt")) {
        Parse("");
        error = file.LastError();
        return false;
    }
    if (Parse(file.RawBytes()))
        return true;
    error = name + refusal;
    return false;
}

std::vector<int> RangeTable::DataLines() const {
    std::vector<int> lines;
    for (const Record& record : records)
        if (record.kind == Record::Data)
            lines.push_back(record.line);
    return lines;
}

std::vector<std::string> RangeTable::AllSpecies() const {
    std::vector<std::string> named;
    for (const DoseRange& row : ranges) {
        if (row.species.empty() ||
            std::any_of(named.begin(), named.end(),
                        [&](const std::string& s) { return SameButCase(s, row.species); }))
            continue;
        named.push_back(row.species);
    }
    std::stable_sort(named.begin(), named.end(), [](const std::string& a, const std::string& b) {
        return Key(0, a) < Key(0, b);
    });
    return named;
}

const DoseRange* RangeTable::Find(size_t category, std::string_view drug,
                                  std::string_view species) const {
    const std::string_view wanted = Trimmed(drug);
    const std::string_view kind = Trimmed(species);
    const auto found = index.find(Key(category, wanted));
    if (found == index.end())
        return nullptr;
    const DoseRange* every = nullptr;
    for (const uint32_t at : found->second) {
        const DoseRange& row = ranges[at];
        if (!SameButCase(row.drug, wanted))
            continue;
        if (row.species.empty() && !every)
            every = &row;
        else if (!kind.empty() && SameButCase(row.species, kind))
            return &row;
    }
    return every;
}

const DoseRange* RangeTable::FindByScan(size_t category, std::string_view drug,
                                        std::string_view species) const {
    const std::string_view wanted = Trimmed(drug);
    const std::string_view kind = Trimmed(species);
    const DoseRange* every = nullptr;
    for (const DoseRange& row : ranges) {
        if (row.category != category || !SameButCase(row.drug, wanted))
            continue;
        if (row.species.empty() && !every)
            every = &row;
        else if (!kind.empty() && SameButCase(row.species, kind))
            return &row;
    }
    return every;
}

std::vector<const DoseRange*> RangeTable::RowsOf(size_t category, std::string_view drug) const {
    std::vector<const DoseRange*> rows;
    const std::string_view wanted = Trimmed(drug);
    const auto found = index.find(Key(category, wanted));
    if (found != index.end())
        for (const uint32_t at : found->second)
            if (SameButCase(ranges[at].drug, wanted))
                rows.push_back(&ranges[at]);
    return rows;
}

std::vector<std::string> RangeTable::CellsAt(const Record& record) const {
    const std::string_view data = std::string_view(raw).substr(0, dataEnd);
    size_t pos = record.start;
    int line = record.line;
    std::vector<std::string> cells;
    SplitRecord(data, pos, line, cells);
    return cells;
}

std::vector<RangeCells> RangeTable::CellsOf(size_t category, std::string_view drug) const {
    std::vector<RangeCells> rows;
    const std::string_view wanted = Trimmed(drug);
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& record = records[i];
        if (record.category != static_cast<int>(category) || !SameButCase(record.drug, wanted))
            continue;
        const std::vector<std::string> cells = CellsAt(record);
        RangeCells row;
        for (size_t c = 0; c < EditedColumns; ++c)
            row.cells[c] = Trim(Cell(cells, static_cast<Column>(Species + c)));
        row.origin = static_cast<int>(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::string> RangeTable::Written(size_t category, std::string_view drug,
                                               const std::vector<RangeCells>& rows,
                                               std::string& fault) const {
    if (unclosedLine > 0) {
        fault = "on line " + IntToStr(unclosedLine) +
                " of the dose ranges file a cell starts with a quote that is never closed; "
                "correct it in a spreadsheet or a text editor first";
        return std::nullopt;
    }
    const std::string_view wanted = Trimmed(drug);
    std::vector<size_t> replaced;
    bool anyData = false;
    for (size_t i = 0; i < records.size(); ++i) {
        anyData = anyData || records[i].kind == Record::Data;
        if (records[i].category == static_cast<int>(category) &&
            SameButCase(records[i].drug, wanted))
            replaced.push_back(i);
    }
    const auto encoded = [&](const std::string& text) -> std::optional<std::string> {
        if (!cp1252)
            return text;
        auto bytes = ToCp1252(text);
        if (!bytes)
            fault = "the dose ranges file is written in Windows-1252, which cannot hold " +
                    Quoted(text);
        return bytes;
    };

    // A value goes into the column the header names; a column it lacks is added at its end.
    std::array<int, ColumnCount> place = columnOf;
    size_t width = columns;
    std::string addedTitles;
    for (const RangeCells& row : rows)
        for (size_t c = 0; c < EditedColumns; ++c)
            if (!Trimmed(row.cells[c]).empty() && place[Species + c] < 0) {
                place[Species + c] = static_cast<int>(width++);
                addedTitles += "\t" + std::string(Titles[Species + c]);
            }

    std::string fresh;
    for (const RangeCells& row : rows) {
        const bool known = std::find(replaced.begin(), replaced.end(),
                                     static_cast<size_t>(row.origin)) != replaced.end();
        std::vector<std::string> cells;
        if (known) {
            const Record& record = records[static_cast<size_t>(row.origin)];
            cells = CellsAt(record);
            bool same = true;
            for (size_t c = 0; c < EditedColumns; ++c)
                same = same &&
                       Trim(Cell(cells, static_cast<Column>(Species + c))) == Trim(row.cells[c]);
            if (same) {
                fresh.append(raw, record.start, record.end - record.start);
                if (raw[record.end - 1] != '\n')
                    fresh += lineEnd;
                continue;
            }
        } else {
            const auto name = encoded(std::string(wanted));
            if (!name)
                return std::nullopt;
            cells.assign(width, "");
            cells[static_cast<size_t>(place[Category])] = RateFormat::Headers[category];
            cells[static_cast<size_t>(place[Drug])] = *name;
        }
        if (cells.size() < width)
            cells.resize(width);
        for (size_t c = 0; c < EditedColumns; ++c) {
            const int at = place[Species + c];
            if (at < 0)
                continue;
            const auto text = encoded(Trim(row.cells[c]));
            if (!text)
                return std::nullopt;
            cells[static_cast<size_t>(at)] = *text;
        }
        fresh += Joined(cells) + lineEnd;
    }

    std::string out;
    out.reserve(raw.size() + fresh.size() + addedTitles.size() + 256);
    size_t from = 0;
    const auto keep = [&](size_t until) {
        out.append(raw, from, until - from);
        from = until;
    };
    if (headerRecord < 0 && !anyData) {
        // Nothing yet, or comments alone: the header row comes first.
        keep(dataEnd);
        if (dataEnd > dataStart && raw[dataEnd - 1] != '\n')
            out += lineEnd;
        out += HeaderRow() + lineEnd + fresh;
        keep(raw.size());
        return out;
    }
    if (!addedTitles.empty()) {
        // The header's cells stay as they were; the new titles follow them.
        const Record& head = records[static_cast<size_t>(headerRecord)];
        keep(head.start);
        size_t end = head.end;
        while (end > head.start && (raw[end - 1] == '\n' || raw[end - 1] == '\r'))
            --end;
        keep(end);
        out += addedTitles;
        if (end == head.end)
            out += lineEnd;
    }
    if (replaced.empty()) {
        keep(dataEnd);
        if (dataEnd > dataStart && raw[dataEnd - 1] != '\n')
            out += lineEnd;
        out += fresh;
    }
    for (size_t i = 0; i < replaced.size(); ++i) {
        const Record& record = records[replaced[i]];
        keep(record.start);
        if (i == 0)
            out += fresh;
        from = record.end;
    }
    keep(raw.size());
    return out;
}

std::optional<std::string> RangeTable::WithRows(size_t category, std::string_view drug,
                                                const std::vector<RangeCells>& rows,
                                                std::string& fault) const {
    std::optional<std::string> bytes = Written(category, drug, rows, fault);
    if (!bytes)
        return bytes;
    // What is written must read back as the rows given, and every other drug's rows as they
    // read now, or it is not written: a Windows-1252 file whose only other bytes were in the
    // rows replaced would read as UTF-8 afterwards, say.
    RangeTable again;
    again.Parse(*bytes);
    const auto texts = [](const std::vector<RangeCells>& cells) {
        std::vector<std::string_view> all;
        for (const RangeCells& row : cells)
            for (const std::string& cell : row.cells)
                all.push_back(Trimmed(cell));
        return all;
    };
    const auto others = [&](const RangeTable& table) {
        std::vector<std::string> described;
        for (const DoseRange& row : table.ranges)
            if (row.category != category || !SameButCase(row.drug, Trimmed(drug)))
                described.push_back(RangeDescription(row) + "\t" + row.drug + "\t" +
                                    IntToStr(static_cast<long long>(row.category)));
        std::sort(described.begin(), described.end());
        return described;
    };
    if (texts(again.CellsOf(category, drug)) == texts(rows) && others(again) == others(*this))
        return bytes;
    fault = "with these rows in it, the dose ranges file would read otherwise than it does now "
            "(a file in Windows-1252 would read as UTF-8, say); save it as UTF-8 text in a "
            "spreadsheet first";
    return std::nullopt;
}

std::string RangeDescription(const DoseRange& row) {
    std::vector<std::string> parts;
    if (row.never) {
        parts.emplace_back("never given");
    } else {
        if (std::string range = RangeWords(row); !range.empty())
            parts.push_back(range);
        if (row.limit && row.most)
            parts.push_back("at most " + Amount(*row.limit) + " mg/kg and " + Amount(*row.most) +
                            " mg a dose");
        else if (row.limit)
            parts.push_back("at most " + Amount(*row.limit) + " mg/kg");
        else if (row.most)
            parts.push_back("at most " + Amount(*row.most) + " mg a dose");
    }
    std::string text = (row.species.empty() ? "Every species" : Capitalized(row.species)) + ": ";
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? "; " : "") + parts[i];
    if (!parts.empty())
        text += row.note.empty() ? "." : ". " + row.note;
    else
        text += row.note.empty() ? "no range is set." : row.note;
    return text;
}

RangeCheck CheckDose(const DoseRange& row, std::string_view drug, float mgPerKg, float weight) {
    RangeCheck check;
    const std::string name(drug);
    if (row.never) {
        check.outcome = RangeCheck::Never;
        check.text = name + " is never given" +
                     (row.species.empty() ? "" : " to " + WithArticle(row.species)) +
                     " in this practice's list.";
        return check;
    }
    if (row.limit && mgPerKg > *row.limit) {
        check.outcome = RangeCheck::OverLimit;
        check.text = Amount(mgPerKg) + " mg/kg is above the limit of " + Amount(*row.limit) +
                     " mg/kg" + ForSpecies(row.species) + ".";
        return check;
    }
    // In single precision, as every stored result is, so that a dose at the most is no more.
    const long double mg = static_cast<long double>(mgPerKg) * weight;
    if (row.most && (mg > FLT_MAX || static_cast<float>(mg) > *row.most)) {
        check.outcome = RangeCheck::OverMost;
        check.text = "A dose of " + Amount(static_cast<float>(std::min<long double>(mg, FLT_MAX))) +
                     " mg is above the most of " + Amount(*row.most) + " mg a dose" +
                     ForSpecies(row.species) + ".";
        return check;
    }
    const std::string usual =
        "the usual " + (row.species.empty() ? "" : row.species + " ") + "range, " + RangeWords(row);
    if (row.lowest && mgPerKg < *row.lowest) {
        check.outcome = RangeCheck::Below;
        check.text = "Below " + usual;
    } else if (row.highest && mgPerKg > *row.highest) {
        check.outcome = RangeCheck::Above;
        check.text = "Above " + usual;
    }
    return check;
}

std::vector<RangeCells> WithoutEmptyRows(const std::vector<RangeCells>& rows) {
    std::vector<RangeCells> kept;
    for (const RangeCells& row : rows)
        if (std::any_of(row.cells.begin(), row.cells.end(),
                        [](const std::string& c) { return !Trimmed(c).empty(); }))
            kept.push_back(row);
    return kept;
}

std::vector<std::string> EditorProblems(const std::vector<RangeCells>& rows) {
    std::vector<std::string> told;
    std::vector<std::pair<std::string, size_t>> seen; // species, row number
    for (size_t i = 0; i < rows.size(); ++i) {
        if (WithoutEmptyRows({rows[i]}).empty())
            continue;
        std::array<std::string_view, EditedColumns> views;
        for (size_t c = 0; c < EditedColumns; ++c)
            views[c] = rows[i].cells[c];
        DoseRange row;
        const std::string why = ReadValues(views, row);
        const std::string where = "row " + IntToStr(static_cast<long long>(i + 1)) + " (" +
                                  SpeciesName(row.species) + "): ";
        if (!why.empty())
            told.push_back(where + why);
        // A row still to be mended holds its species all the same.
        const auto twin = std::find_if(seen.begin(), seen.end(), [&](const auto& s) {
            return SameButCase(s.first, row.species);
        });
        if (twin != seen.end())
            told.push_back(where + "row " + IntToStr(static_cast<long long>(twin->second)) +
                           " is for " + SpeciesName(twin->first) + " already");
        else
            seen.emplace_back(row.species, i + 1);
    }
    return told;
}

std::vector<std::string> RangeReportLines(const std::string& species, const DoseRange& row,
                                          const std::string& warning) {
    std::vector<std::string> lines = {"Species:\t" + (species.empty() ? "(any)" : species),
                                      "Range:\t" + RangeDescription(row)};
    if (!warning.empty())
        lines.push_back("Warning:\t" + warning);
    lines.emplace_back("");
    return lines;
}

std::string TenfoldChange(std::string_view what, float stored, float typed) {
    const std::string name(what);
    if (stored < 0 || typed < 0 || stored == typed)
        return "";
    if (stored == 0)
        return "The stored " + name + " is 0, the new one " + Amount(typed) + ".";
    if (typed == 0)
        return "The new " + name + " is 0, the stored one " + Amount(stored) + ".";
    // Both in single precision: 2 over 0.2 comes to a hair below 10.
    constexpr long double slack = 1e-6L;
    const long double ratio = static_cast<long double>(typed) / stored;
    if (ratio >= 10 * (1 - slack))
        return "The new " + name + " is " + FormatFloat("##0.#", ratio) + " times the stored one.";
    if (ratio <= 0.1L * (1 + slack))
        return "The stored " + name + " is " + FormatFloat("##0.#", 1 / ratio) +
               " times the new one.";
    return "";
}

bool StoreRanges(const std::string& dataFile, size_t category, std::string_view drug,
                 const std::vector<RangeCells>& rows, std::string& error) {
    const std::string path = PathBeside(dataFile);
    FileLock lock(dataFile);
    // Where no lock file can be made no other copy can make one either (a read-only folder, say).
    if (lock.TryLock()) {
        RemoveStaleCopies(path, lock.TookOverFrom());
    } else if (lock.Busy()) {
        error = "the data file " + dataFile + " is in use by another copy of Pellarin; try again";
        return false;
    }
    if (FileExists(path) && IsReadOnlyFile(path)) {
        error = "the dose ranges file " + path + " is read-only";
        return false;
    }
    // Read afresh under the lock: another copy may have changed it since the window read it.
    RangeTable table;
    if (!table.Read(path)) {
        error = table.Error();
        return false;
    }
    const auto bytes = table.WithRows(category, drug, WithoutEmptyRows(rows), error);
    return bytes && SafeReplace(path, *bytes, error);
}
