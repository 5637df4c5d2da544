// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/ranges.h"

#include "drugs/ranges_parts.h"
#include "drugs/ratefile.h"
#include "platform/filelock.h"
#include "platform/safereplace.h"
#include "platform/strings.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>

using namespace RangeFormat;
using namespace RangeParts;

namespace {

// Builds the new bytes of the dose ranges file from one drug's edited rows and puts them in place.
// StoreRanges takes the lock and reads the table afresh, then asks WithRows for the bytes.
// WithRows has Written splice the rows into the bytes as read, parses the result again and
// compares it with the table. Only bytes that pass go on to SafeReplace; a refusal on the way
// returns nothing and leaves its reason in the caller's string.
std::string Joined(const std::vector<std::string>& cells) {
    std::string row;
    for (size_t i = 0; i < cells.size(); ++i) {
        const std::string& cell = cells[i];
        // A tab, quote or line break inside a cell would read as the file's own structure, so such
        // a cell is wrapped in quotes and its inner quotes are doubled: a"b becomes "a""b".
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
    // Filled in ascending order, which the copying at the end relies on, since it only moves
    // forward through raw.
    std::vector<size_t> replaced;
    bool anyData = false;
    for (size_t i = 0; i < records.size(); ++i) {
        anyData = anyData || records[i].kind == Record::Data;
        if (records[i].category == static_cast<int>(category) &&
            SameButCase(records[i].drug, wanted))
            replaced.push_back(i);
    }
    // Gives the text in the file's encoding; where Windows-1252 cannot hold it, fault is set and
    // the caller must give up.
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
    // Column numbers and titles are handed out in the same order, so they agree: with 7 columns,
    // two added ones become 7 and 8 and width ends at 9. A column that is blank in all the rows is
    // not added.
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
        // An origin that is not among this drug's records makes the row a new one, so records is
        // indexed only by a number found in replaced.
        const bool known = std::find(replaced.begin(), replaced.end(),
                                     static_cast<size_t>(row.origin)) != replaced.end();
        std::vector<std::string> cells;
        if (known) {
            const Record& record = records[static_cast<size_t>(row.origin)];
            // Starting from the record's present cells keeps what stands in columns that are not
            // edited here.
            cells = CellsAt(record);
            bool same = true;
            for (size_t c = 0; c < EditedColumns; ++c)
                same = same &&
                       Trim(Cell(cells, static_cast<Column>(Species + c))) == Trim(row.cells[c]);
            // An untouched row is copied byte for byte, so its own quoting and spacing survive.
            if (same) {
                fresh.append(raw, record.start, record.end - record.start);
                // The last record may lack a line end; without one the next row would run on in
                // the same line.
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
        // A record may have fewer cells than the table has columns; one with more keeps its extra
        // cells.
        if (cells.size() < width)
            cells.resize(width);
        for (size_t c = 0; c < EditedColumns; ++c) {
            // Still negative only where every row is blank in that column, so nothing is lost by
            // passing over it.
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
    // Copies the bytes not yet copied up to until, which must not lie before from: the difference
    // is unsigned and would wrap.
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
        // Steps back over the line end so that the titles join the header's own line; the bytes
        // stepped over are copied by the next keep.
        while (end > head.start && (raw[end - 1] == '\n' || raw[end - 1] == '\r'))
            --end;
        keep(end);
        out += addedTitles;
        if (end == head.end)
            out += lineEnd;
    }
    // A drug without records gets its rows at the end of the data, ahead of whatever raw holds
    // past dataEnd.
    if (replaced.empty()) {
        keep(dataEnd);
        if (dataEnd > dataStart && raw[dataEnd - 1] != '\n')
            out += lineEnd;
        out += fresh;
    }
    // All new rows go where the first replaced record stood and the others are cut out: with
    // records 3, 5 and 8 replaced, the rows stand at 3, while 4, 6 and 7 keep their bytes. With no
    // rows this deletes the drug's records.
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
    // The views point into the vector passed in, so they may be used only while it lives.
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
        // Sorted, so the comparison ignores order but still notices a row lost or doubled.
        std::sort(described.begin(), described.end());
        return described;
    };
    // Both lists are compared within this one expression, so a temporary from CellsOf outlives the
    // views into it. The drug's own rows must match in order as well as in text.
    if (texts(again.CellsOf(category, drug)) == texts(rows) && others(again) == others(*this))
        return bytes;
    fault = "with these rows in it, the dose ranges file would read otherwise than it does now "
            "(a file in Windows-1252 would read as UTF-8, say); save it as UTF-8 text in a "
            "spreadsheet first";
    return std::nullopt;
}

// The lock is on the data file, the same one StoreDrug and RemoveDrug take, so changes to either
// file wait for each other's turn. It stays in scope until the replace is done.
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
    // Empty rows go before both the writing and the check, so the two work on the same list.
    const auto bytes = table.WithRows(category, drug, WithoutEmptyRows(rows), error);
    return bytes && SafeReplace(path, *bytes, error);
}
