// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The dose ranges file beside the data file: tab-separated text as a spreadsheet saves it, one
// row per drug and species under a header row. It adds to what the data file means and changes
// none of it, so copies that know nothing of ranges keep working on the same data file.
namespace RangeFormat {

enum Column { Category, Drug, Species, Lowest, Highest, Limit, Most, Never, Note, ColumnCount };
constexpr std::array<std::string_view, ColumnCount> Titles = {
    "Category",    "Drug",    "Species", "Lowest mg/kg", "Highest mg/kg",
    "Limit mg/kg", "Most mg", "Never",   "Note"};
// The columns of one drug's row that its editor shows: all but the first two.
constexpr size_t EditedColumns = ColumnCount - Species;
// Far larger than any practice's ranges: such a file is told, not read.
constexpr long long LargestFile = 64LL << 20;

// drugs.dat -> drugs.ranges; a name without an extension gets .ranges added.
std::string PathBeside(const std::string& dataFile);
// The header row as the program writes it, without its line end.
std::string HeaderRow();

} // namespace RangeFormat

// A row that can be used: a drug's range for one species, or for every species where none is
// named. Texts are UTF-8, trimmed; numbers are in single precision, as the fields are.
struct DoseRange {
    size_t category = 0;
    std::string drug, species, note;
    std::optional<float> lowest, highest; // mg/kg: outside them a dose warns
    std::optional<float> limit;           // mg/kg: above it a dose is stopped
    std::optional<float> most;            // mg in one dose: above it a dose is stopped
    bool never = false;                   // no dose of it at all
    int line = 0;
};

// A row that cannot be used, told by the line it starts on.
struct RangeProblem {
    int line = 0;
    std::string why;     // "line 3: ..."
    std::string row;     // its text, so that a problem is told once however the lines move
    bool leftOut = true; // a row left out, not a word on the columns
};

// One row of a drug as its editor shows it: the cells from Species on, and which row of the
// file it came from (-1: a new row).
struct RangeCells {
    std::array<std::string, RangeFormat::EditedColumns> cells;
    int origin = -1;
};

// What a dose comes to against a row.
struct RangeCheck {
    enum Outcome { Within, Below, Above, OverLimit, OverMost, Never } outcome = Within;
    std::string text; // the warning, or why the dose is stopped; empty when within
    bool Stops() const { return outcome >= OverLimit; }
};

// One reading of a ranges file.
class RangeTable {
public:
    // Reads a whole file's bytes. False where they are no ranges file at all (UTF-16, NUL bytes,
    // old Mac line ends): Refusal() then says what they are; every row else is used or told.
    bool Parse(std::string bytes);
    // Reads the file. A missing file is an empty table that is not there (Exists() false); false
    // where it cannot be read or is no ranges file, Error() then saying why as a clause.
    bool Read(const std::string& path);
    bool Exists() const { return exists; }
    const std::string& Error() const { return error; }
    const std::string& Refusal() const { return refusal; }

    const std::vector<DoseRange>& Rows() const { return ranges; }
    const std::vector<RangeProblem>& Problems() const { return problems; }
    // The line each row of data starts on, usable or not, in the file's order.
    std::vector<int> DataLines() const;
    // Every species the rows name, sorted without regard to case, each once.
    std::vector<std::string> AllSpecies() const;

    // The row for a drug as the lists name it (blanks around it aside, case ignored) and a
    // species: the species' own row, else the row for every species; none where neither is.
    const DoseRange* Find(size_t category, std::string_view drug, std::string_view species) const;
    // The same by a look at every row, the twin the index is tested against.
    const DoseRange* FindByScan(size_t category, std::string_view drug,
                                std::string_view species) const;
    // Every usable row of a drug, in the file's order.
    std::vector<const DoseRange*> RowsOf(size_t category, std::string_view drug) const;

    // Every row of a drug, usable or not, as its editor shows it.
    std::vector<RangeCells> CellsOf(size_t category, std::string_view drug) const;
    // The file's bytes with every row of the drug replaced by these rows, where the first of
    // them stood (at the end where there was none); every other byte stays as it was, and so
    // does a row that comes back unchanged. A row keeps the cells of columns the program does
    // not know. Nothing, with error set, where a text cannot be written in the file's encoding.
    std::optional<std::string> WithRows(size_t category, std::string_view drug,
                                        const std::vector<RangeCells>& rows,
                                        std::string& error) const;

private:
    struct Record {
        enum { Skipped, Header, Data } kind = Skipped; // blank lines and comments are skipped
        size_t start = 0, end = 0;                     // raw bytes, its line end included
        int line = 0;
        int category = -1; // known only for a row of data
        std::string drug;
        int usable = -1; // its index in ranges
    };
    std::vector<std::string> CellsAt(const Record& record) const;
    std::optional<std::string> Written(size_t category, std::string_view drug,
                                       const std::vector<RangeCells>& rows,
                                       std::string& fault) const;
    std::string Decoded(std::string_view cell) const;
    // A cell's text, trimmed, in UTF-8; the view is into room where it had to be decoded.
    std::string Cell(const std::vector<std::string>& cells, RangeFormat::Column column) const;
    std::string_view CellView(const std::vector<std::string>& cells, RangeFormat::Column column,
                              std::string& room) const;
    void Classify(Record& record, const std::vector<std::string>& cells, bool unclosed);
    static std::string Key(size_t category, std::string_view drug);

    std::string raw;
    size_t dataStart = 0, dataEnd = 0;
    bool cp1252 = false;
    std::string lineEnd = "\r\n";
    std::array<int, RangeFormat::ColumnCount> columnOf{};
    size_t columns = RangeFormat::ColumnCount;
    int headerRecord = -1;
    int unclosedLine = 0; // the first line with a quote never closed
    std::vector<Record> records;
    std::vector<DoseRange> ranges;
    std::vector<RangeProblem> problems;
    // Usable rows by category and drug, the drug's case folded where it is ASCII.
    std::unordered_map<std::string, std::vector<uint32_t>> index;
    bool exists = false;
    std::string error, refusal;
};

// The row in words, as the window shows it under the rates:
// "Dog: 0.2–0.5 mg/kg; at most 1 mg/kg and 10 mg a dose. IV or IM, every 4 h."
std::string RangeDescription(const DoseRange& row);
// The dose's mg/kg, and its mg for the weight, against a row; drug names the drug in the words.
RangeCheck CheckDose(const DoseRange& row, std::string_view drug, float mgPerKg, float weight);
// Why an editor's row cannot be stored (its number in the editor counted from 1), or nothing.
// Rows of only empty cells are no rows; two rows for one species are told too.
std::vector<std::string> EditorProblems(const std::vector<RangeCells>& rows);
// A drug's rows with the empty ones left out.
std::vector<RangeCells> WithoutEmptyRows(const std::vector<RangeCells>& rows);
// The lines under a report's dose lines: the species, the row and the warning, if any.
std::vector<std::string> RangeReportLines(const std::string& species, const DoseRange& row,
                                          const std::string& warning);

// Where a new value is ten times the stored one or more, or a tenth of it or less, that in words
// ("The new mg/kg is 10 times the stored one."); empty otherwise. what names the value.
std::string TenfoldChange(std::string_view what, float stored, float typed);

// Replaces a drug's rows in the ranges file, under the data file's lock, on a fresh reading of
// the file, through the safe replace; a file that is not there yet is made with the header row.
// False, with error a clause for the user, where nothing was written.
bool StoreRanges(const std::string& dataFile, size_t category, std::string_view drug,
                 const std::vector<RangeCells>& rows, std::string& error);
