// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/ranges.h"

#include "drugs/ranges_parts.h"
#include "drugs/ratefile.h"
#include "platform/strings.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

using namespace RangeFormat;
using namespace RangeParts;

namespace {

// Turns the text of a dose ranges file into rows that can be looked up by category, drug and
// species. Read checks the file on disk and hands its bytes to Parse, which walks them record by
// record: SplitRecord cuts the cells, a header row sets which column is where, and Classify makes
// a usable row or a problem of the rest. The lookups work on three stores that Parse fills
// together: records (places in raw), ranges (usable rows) and index (positions in ranges by Key).
// Pointers into ranges hold until the next Parse, which empties all three.
const std::string EnDash = "\xE2\x80\x93";

} // namespace

namespace RangeParts {

// Reads one record from pos, leaves pos at the start of the next and counts line on by the line
// ends passed. The strings in cells are cleared and filled again from call to call, and those left
// over from a longer record are dropped at the end. At least one cell comes back.
void SplitRecord(std::string_view data, size_t& pos, int& line, std::vector<std::string>& cells,
                 bool* unclosed) {
    size_t count = 0;
    for (;;) {
        if (count == cells.size())
            cells.emplace_back();
        std::string& cell = cells[count++];
        cell.clear();
        // A quote counts only as the first character of a cell. Inside, a doubled quote is one
        // quote, and tabs and line breaks are text: "a ""b""" reads as a "b".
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
                // With no closing quote the text gathered is thrown away and pos still stands on
                // the quote. The cell is then read again below as plain text, quote included, and
                // ends at its own tab or line end instead of swallowing the rest of the file.
                cell.clear();
                if (unclosed)
                    *unclosed = true;
            }
        }
        // The rest of the cell up to its tab or line end; carriage returns are no text.
        size_t end = pos;
        while (end < data.size() && data[end] != '\t' && data[end] != '\n')
            ++end;
        // Copies the stretches between carriage returns. Where none is left, find gives npos, the
        // minimum makes that end, and the loop stops after the last stretch.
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

std::string Amount(long double value) {
    return FormatFloat("##0.######", value);
}

std::string SpeciesName(const std::string& species) {
    return species.empty() ? "every species" : species;
}

// Bounds of 0.2 and 0.5 are joined by the dash, 0.5 and 0.5 are given once, and one bound alone
// gives its half. With neither the text is empty, even if the row has a limit or a most.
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

} // namespace RangeParts

namespace {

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

} // namespace

namespace RangeParts {

// Returns the first complaint, or an empty text for a good row; after a complaint row is only
// partly filled. The cells start at Species, hence the shift in cell(). row.never is set to true
// or left as it came, so the caller passes a fresh row.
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

} // namespace RangeParts

// Only a dot inside the file's own name starts an extension: drugs.dat gives drugs.ranges, while
// lists.d/drugs has its dot in the folder and gives lists.d/drugs.ranges.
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
    std::string row;
    for (const std::string_view title : Titles) {
        if (!row.empty())
            row += '\t';
        row += title;
    }
    return row;
}

// A key narrows the search and does not settle it: different names can share one, so whoever looks
// in index still compares with SameButCase. Category 2 with Ketamine gives a 2, a mark for the K,
// then etamine.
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
        // In UTF-8 a byte of 0xC0 or more starts a character and gives its mark; those from 0x80
        // to 0xBF continue one and add nothing. So the Kelvin sign's three bytes and a plain K
        // both come to one mark.
        if (byte >= 0x80 ? byte >= 0xC0 : lower == 'k' || lower == 's')
            key += '\x80';
        else if (byte < 0x80)
            key += lower;
    }
    return key;
}

// Converts byte by byte through a table built once, on the first call that needs it: 0xE9 less
// 0x80 is entry 105, which holds é in UTF-8.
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

// The view points into cells, or into room where the text had to be converted, so both must
// outlive it and room must not take another cell meanwhile. A column the header leaves out (-1 in
// columnOf) and a row that ends before the column both read as empty.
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

// Clears what an earlier call left, so that a table can be read again. False means that the whole
// file was refused, with no rows kept; a bad row alone goes into problems and the result is still
// true.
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
    // UTF-32 is tested first because its mark FF FE 00 00 begins with the UTF-16 mark FF FE. The
    // lengths are given since the NULs would otherwise end the literals early.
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
    // One choice for the whole file: a single sequence that is not UTF-8 makes all its cells read
    // as Windows-1252.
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
        // pos counts from dataStart, the record's bounds from the start of raw. Records follow
        // each other without gaps, blank rows and comments included, so together they cover the
        // data.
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
        // Only the first row that is neither blank nor a comment can be the header: it sets either
        // headerRecord or headerMissing, and later rows skip this block.
        if (headerRecord < 0 && !headerMissing) {
            std::array<int, ColumnCount> named;
            named.fill(-1);
            for (size_t c = 0; c < ColumnCount; ++c)
                for (size_t i = 0; i < cells.size() && named[c] < 0; ++i)
                    if (SameWord(Trimmed(cells[i]), Titles[c]))
                        named[c] = static_cast<int>(i);
            const std::string where = "line " + IntToStr(record.line) + ": ";
            const std::string text = Decoded(raw.substr(record.start, record.end - record.start));
            // These two columns are what makes a row a header, as Classify can use no row without
            // them. Where a title stands twice, its first column counts.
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
            // The row itself goes on to Classify as data.
            headerMissing = true;
        }
        Classify(record, cells, unclosed);
        records.push_back(std::move(record));
    }
    return true;
}

// Makes a usable row of the record or, at the first thing wrong, a problem. Category and drug are
// stored in the record before the later checks, so that CellsOf still finds a row refused for its
// values, an open quote or a second entry.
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
    // A room for each cell, because the views are all in use at once and in a Windows-1252 file
    // each points into its own.
    std::array<std::string, EditedColumns> rooms;
    std::array<std::string_view, EditedColumns> views;
    for (size_t c = 0; c < EditedColumns; ++c)
        views[c] = CellView(cells, static_cast<Column>(Species + c), rooms[c]);
    if (std::string why = ReadValues(views, row); !why.empty())
        return tell(why);

    // The first row of a drug and species is the one used. A row for dogs and one without a
    // species do not clash, as their species differ.
    std::vector<uint32_t>& same = index[Key(row.category, row.drug)];
    for (const uint32_t earlier : same) {
        const DoseRange& other = ranges[earlier];
        if (SameButCase(other.drug, row.drug) && SameButCase(other.species, row.species))
            return tell("a second row for " + row.drug + " and " + SpeciesName(row.species) +
                        " in " + std::string(RateFormat::Headers[row.category]) +
                        "; the row on line " + IntToStr(other.line) + " is used");
    }
    // The size is read before the push_back, while it is still the place the row is about to get.
    // Positions, unlike pointers, stay right when the vector grows.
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
        // A missing file is an empty table and no error; exists stays false, which tells it from a
        // file that is empty.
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
        // Rounded up to whole MiB: 3 MiB and one byte shows as 4, so that a file just over the
        // limit does not show as the limit itself.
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

// Takes in refused rows too, as Classify marks a record as Data before it checks it.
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
    // The 0 puts the same character in front of both names, so only the folded names decide: Cat
    // comes before dog. Names with equal keys keep the file's order.
    std::stable_sort(named.begin(), named.end(), [](const std::string& a, const std::string& b) {
        return Key(0, a) < Key(0, b);
    });
    return named;
}

// A row for the species asked for goes before one that names no species, wherever the two stand.
// Where a drug has a row for dogs and one without a species, cat gets the second, and so does an
// empty species. Null where neither is there.
const DoseRange* RangeTable::Find(size_t category, std::string_view drug,
                                  std::string_view species) const {
    const std::string_view wanted = Trimmed(drug);
    const std::string_view kind = Trimmed(species);
    const auto found = index.find(Key(category, wanted));
    if (found == index.end())
        return nullptr;
    const DoseRange* every = nullptr;
    // The row without a species is only remembered here, since one for the species itself may
    // still follow.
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

// Follows the rules of Find but goes through the rows without index, so a change of the rules in
// one belongs in both.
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

// Gives usable rows only, in the file's order, because Classify adds the positions as it meets the
// rows.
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

// Cuts the cells out of raw again, as the records hold only their bounds. The view starts at raw's
// first byte, from which record.start counts, and stops at dataEnd as it did in Parse, so a quote
// that is not closed reads the same way here.
std::vector<std::string> RangeTable::CellsAt(const Record& record) const {
    const std::string_view data = std::string_view(raw).substr(0, dataEnd);
    size_t pos = record.start;
    int line = record.line;
    std::vector<std::string> cells;
    SplitRecord(data, pos, line, cells);
    return cells;
}

// Searches records and not ranges, so that refused rows of the drug come back too, each value as
// its text and not as a number. origin is the row's place in records, from which its bytes can be
// found again.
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
