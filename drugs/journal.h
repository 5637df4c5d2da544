// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The journal beside the data file: a line for every report printed and for every drug that a
// change of the list added, changed or deleted. Tab-separated text with a header row, that a
// spreadsheet opens; only ever appended to, under the data file's lock, each time in one write
// that is synced before the lock goes, so lines of two workstations never mix and a copy killed
// at any moment leaves whole lines only.
namespace JournalFormat {

enum Column : size_t {
    Time,
    Workstation,
    User,
    Event,
    Patient,
    Owner,
    Species,
    Page,
    Drug,
    Category,
    MgPerKg,
    MgPerMl,
    WeightKg,
    Dose,
    Warning,
    OldMgPerKg,
    OldMgPerMl,
    ColumnCount
};
constexpr std::array<std::string_view, ColumnCount> Titles = {"Time",
                                                              "Workstation",
                                                              "User",
                                                              "Event",
                                                              "Patient",
                                                              "Owner or record",
                                                              "Species",
                                                              "Page",
                                                              "Drug",
                                                              "Category",
                                                              "mg/kg",
                                                              "mg/ml",
                                                              "Weight kg",
                                                              "Dose or drip rate",
                                                              "Warning or note",
                                                              "Old mg/kg",
                                                              "Old mg/ml"};

// The file a path leads to once a symbolic link is followed (the path itself where there is
// none): what lies beside a data file lies beside that file, so every path to it finds the same.
std::string FileBehind(const std::string& path);
// The path of a file named after another: its name with the suffix, a name too long for that
// cut short.
std::string NameBeside(const std::string& file, const std::string& suffix);
// The journal of a data file: its name with the extension .journal (drugs.dat: drugs.journal).
std::string PathBeside(const std::string& dataFile);

} // namespace JournalFormat

using JournalRow = std::array<std::string, JournalFormat::ColumnCount>;

// A row as the journal holds it: its cells tab-separated, a tab or a line break inside one as a
// blank, and the line's end (CR LF).
std::string JournalLine(const JournalRow& row);

// Appends the rows to the journal of the data file, after the header row where the journal is
// new or empty, and after a line end where a power cut left the last line without one. A new
// journal takes the data file's access rights, so that whoever may change the list may write
// it. Only under the data file's lock. False where it could not be written, error saying why
// as a clause.
bool AppendToJournal(const std::string& dataFile, const std::vector<JournalRow>& rows,
                     std::string& error);
// The same, taking the data file's lock for it; lockLeft, whatever came of it, a lock file that
// could not be removed.
bool PutOnRecord(const std::string& dataFile, const std::vector<JournalRow>& rows,
                 std::string& error, std::string& lockLeft);

// The journal as read: its titles (the header row's, or the usual ones where it has none) and
// its lines in the file's order, each with a cell for every title. Read as tolerantly as the data
// file: CR LF or LF, UTF-8 or Windows-1252, NUL bytes a power cut left dropped, and a last line
// that is still being written (no line end yet) left out.
struct JournalReading {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
};
// True with no rows where the journal does not exist yet.
bool ReadJournal(const std::string& dataFile, JournalReading& reading, std::string& error);
