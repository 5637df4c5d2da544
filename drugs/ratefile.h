// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/textfile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The data file's format, stated here and nowhere else. A record is a header line and the
// three lines after it (the drug's name, its mg/kg, its mg/ml), found as the start-up lists
// find them: every line is a candidate header until one matches. Lines that belong to no
// record (blank lines, a title, a stray value) are kept byte for byte by every change.
namespace RateFormat {

constexpr size_t CategoryCount = 6;
constexpr std::array<std::string_view, CategoryCount> Headers = {
    "ANALGESIC", "ANTIBIOTIC", "PREMED", "SEDATIVE", "STEROID", "NON-STEROID"};
// A read takes at most this many bytes of a line, the line feed counted.
constexpr size_t LineLimit = 79;
// The longest name that reads back as one line.
constexpr size_t LongestName = LineLimit - 1;
// Far larger than any drug list: such a file is told, not read.
constexpr long long LargestFile = 256LL << 20;

// A rate typed into a field as the data file stores it, value being what the field reads: what
// "##0.###" writes where that is the very number typed, else the number as typed in plain
// decimals ("25e-4" as 0.0025); where that is too long for a line, the fewest decimals that read
// back as the value. Whichever, it reads back as the value, with the locale's separator.
std::string StoredValue(const std::string& typed, float value);

// A stored value as this machine shows it: a point or a comma as the decimal separator
// becomes the locale's, so a file shared between locales gives the same doses on both.
std::string LocalValue(std::string_view stored);

// The category whose header a line read is (text without its line feed, ended where it came
// with one): blanks and no-break spaces around the word do not count, case does, and a piece of
// a longer line is none. Both built, so that tests and the fuzz target hold them to one answer:
// the plain rule, and the one a scan asks, which tells most lines by their length alone.
std::optional<size_t> CategoryOfPlain(std::string_view text, bool ended);
std::optional<size_t> CategoryOf(std::string_view text, bool ended);

} // namespace RateFormat

// A record as the scan meets it; its lines are valid until the scan reads on.
struct RecordLines {
    size_t category = 0;
    TextLine header, name, mgPerKg, mgPerMl;
    int lines = 0;                              // how many of its four lines the file holds
    size_t start = 0, valuesStart = 0, end = 0; // where it stands in the raw bytes
    // It starts and ends where lines of the file do: no piece of a line longer than the limit
    // stands at either end, so its bytes can be changed without joining it to another line.
    bool onWholeLines = false;
    // Its value lines, where it has them, start a line of their own: the name line is whole.
    bool valuesOnOwnLine = false;
};

// A record kept after the scan.
struct RateRecord {
    size_t category = 0;
    std::string name;                     // trimmed, as the list shows it
    std::string mgPerKgLine, mgPerMlLine; // as read, with their line feeds; empty where missing
    int lines = 0;
    bool nameWhole = false; // the name line came with its line feed
    size_t start = 0, valuesStart = 0, end = 0;
    // It starts and ends where lines of the file do, as RecordLines::onWholeLines.
    bool wholeLines = false;
    // Its values can be written without joining a piece of a longer line to them.
    bool valuesChangeable = false;

    bool operator==(const RateRecord&) const = default;
    // A record that gives a drug's rates: all four lines, the name and the last value whole (a
    // last line without its line feed may have been cut anywhere).
    bool Complete() const { return lines == 4 && nameWhole && mgPerMlLine.ends_with('\n'); }
};

// The record that a list's n-th row of a name stands for: the n-th complete one of the records
// of the name; none where there are fewer.
const RateRecord* NthComplete(const std::vector<RateRecord>& records, size_t n);

// The value texts of a record to write, as the user's locale formats them.
struct RateValues {
    std::string mgPerKg, mgPerMl;
};

class RateFile;

// What a change did; where it failed, why, as a clause for the user.
struct ChangeResult {
    enum { Added, Overwritten, Removed, NothingToRemove, Failed } outcome = Failed;
    // With Failed, what went wrong; with any other outcome, what of the change could not be kept
    // in the history or put in the journal, if anything.
    std::string error;
    bool overwrite = false; // the drug was found: its values were (to be) overwritten
    std::string lockLeft;   // whatever the outcome, a lock file that could not be removed
    // The file as the change left it, for what asks of it next: the bytes it wrote, or where it
    // wrote none, those it read under the lock; none where it could read nothing.
    std::shared_ptr<RateFile> reading;
};

// One reading of the data file: the only code that reads or writes its lines.
class RateFile {
public:
    // Reads the whole file (mode as TextFile::Open takes it). False where it cannot be read or
    // is no drug list: Error() then says why, as a clause ("could not open …", "the data file
    // <path> is …"), and for a file that is no drug list Refusal() says what it is instead
    // (a phrase that follows "The data file <path> ").
    bool Read(const std::string& path, const std::string& mode = "rt");
    const std::string& Error() const { return error; }
    // The file's bytes as read; the lines of a scan lie in them (but those with a CR inside).
    const std::string& RawBytes() const { return file.RawBytes(); }
    const std::string& Refusal() const { return refusal; }
    // The NUL bytes after the last line feed that a power cut can leave: no part of the data,
    // and the next change writes the file without them.
    size_t NulTail() const { return nulTail; }
    // Where it was read from, and whether the file there has the same signature (which file,
    // size, times) as when it was read: nothing changed it since, as far as those tell.
    const std::string& Path() const { return path; }
    bool Unchanged() const;
    // False where it could not be read, or a change took its bytes to write them.
    bool HoldsBytes() const { return file.IsOpen(); }

    // Every record in the file's order, while visit returns true.
    void ForEach(const std::function<bool(const RecordLines&)>& visit);
    // The records of a drug under a category, in the file's order: the name matches as the
    // list shows it (blanks around it aside), and where caseless, also in another case. The
    // first scan to the end of the data notes where each record stands, so the next ask looks
    // only at the records of the category, and a change hands what it noted on.
    std::vector<RateRecord> RecordsOf(size_t category, std::string_view name,
                                      bool caseless = false);
    // The same by a scan of the whole file, the plain twin of RecordsOf.
    std::vector<RateRecord> RecordsOfByScan(size_t category, std::string_view name,
                                            bool caseless = false);

    // Text to write into this file, each line feed as the file's own lines end: LF alone where
    // every line of the file ends so, else CR LF (also where no line has ended yet).
    std::string WithLineEnds(std::string_view text) const;

    // A name as this file holds it: in a file written on Windows, Windows-1252 bytes for a
    // typed UTF-8 name; nullopt where that code page cannot hold it.
    std::optional<std::string> NameInFileEncoding(const std::string& typed) const;

private:
    // Where a record stands: its start, and its trimmed name where that is a run of the raw
    // bytes (a name with a CR inside is read again), with its length and its first byte (in
    // lower case, where ASCII), which tell most names apart without their bytes.
    struct Place {
        uint32_t start = 0, nameAt = 0;
        uint8_t nameLength = 0, category = 0, lines = 0;
        bool nameInRaw = false;
        unsigned char nameFirst = 0;
    };
    using Places = std::vector<Place>;

    TextFile file;
    std::string path;
    std::string error, refusal;
    size_t nulTail = 0;
    // Where the data ended before the NUL tail was taken off: what lies from here on (a Ctrl-Z
    // and whatever follows it) is kept by every change.
    size_t dataMark = 0;
    // Every record's place, once a scan went to the end of the data; shared by the readings of
    // the very same bytes.
    std::shared_ptr<const Places> places;

    // After the bytes came: the NUL tail, and whether they are a drug list.
    bool Examine();
    std::string WhyNoDrugList();
    // The scan under ForEach and RecordsOf: from the first line, the next record; false at the
    // end of the data.
    bool NextRecord(RecordLines& record);
    // Every record to the end, while visit returns true; a scan to the end notes the places.
    template <class Visit> void Scan(Visit&& visit);
    void ReadRecordAt(size_t start, RecordLines& record);
    Place PlaceOf(const RecordLines& record) const;
    std::string LeadForAppend();
    // Each LF written as CR LF.
    static std::string CrLf(std::string_view text);
    // Whether a file of that size is one Pellarin reads; why not, where not.
    bool Fits(size_t size, std::string& why) const;
    // The bytes of the file with bytes [from, to) of its data put in place of, NUL tail left
    // out, made of the bytes read, which the reading then no longer holds; nothing, why saying
    // so, where the file would be larger than Pellarin reads.
    std::optional<std::string> Rewritten(size_t from, size_t to, std::string_view bytes,
                                         std::string& why);

    // What a change does with one reading: the same bytes as another reading's share its
    // places; the bytes it wrote, with their signature, become a reading whose places are this
    // one's moved as the change moved them.
    void SharePlacesOf(const RateFile& other);
    bool Adopt(const std::string& to, std::string bytes, const FileSignature& signature);
    void PlacesAfterStore(const RateFile& before, size_t keepBelow, size_t parseUntil,
                          size_t shiftFrom, long long delta);
    void PlacesAfterRemove(const RateFile& before, const std::vector<RateRecord>& removed,
                           size_t lead);

    friend std::shared_ptr<RateFile> Written(const std::string&, std::string,
                                             const std::function<void(RateFile&)>&);
    friend ChangeResult StoreDrug(const std::string&, size_t, const std::string&,
                                  const std::function<RateValues()>&, size_t, const RateFile*);
    friend ChangeResult RemoveDrug(const std::string&, size_t, const std::string&, const RateFile*);
};

// Each change takes the lock, reads the file afresh and works on that one reading, so no
// other copy changes the file in between. values is asked for once the file is read and
// before a byte is written, so a number that does not convert leaves the file as it was. known,
// where given, is a reading made before: where the file read under the lock holds the very same
// bytes, what it found of the records holds too.
// Overwrites the values of one record of the drug, the occurrence-th of those RecordsOf gives
// for the name (an error where there are fewer now), or, where there is none, appends one.
ChangeResult StoreDrug(const std::string& path, size_t category, const std::string& name,
                       const std::function<RateValues()>& values, size_t occurrence = 0,
                       const RateFile* known = nullptr);
// Removes every record of the drug, complete or cut short.
ChangeResult RemoveDrug(const std::string& path, size_t category, const std::string& name,
                        const RateFile* known = nullptr);
