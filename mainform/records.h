#pragma once

#include "platform/textfile.h"

#include <functional>
#include <string>
#include <string_view>

// A data-file read takes at most this many bytes, the line feed counted.
constexpr size_t LineLimit = 79;
// The longest name that reads back as one line.
constexpr size_t LongestName = LineLimit - 1;

// A name line matches when every scan reads it whole and it names the drug, blanks around
// it aside, just as the list shows it.
bool NameLineMatches(const TextLine& line, const std::string& name);

// Header scan: reads on to the first record of the drug under the header and stops just
// past its name line. False when the data ends first.
bool FindRecord(TextFile& file, const std::string& header, const std::string& name, size_t limit);
// The same, reading every line: what FindRecord does where lines may not come whole.
bool FindRecordLineByLine(TextFile& file, const std::string& header, const std::string& name,
                          size_t limit);

struct RecordLines {
    TextLine header, name, mgPerKg, mgPerMl;
    bool complete = false;
    size_t start = 0, end = 0; // where the group stands in the raw bytes
};
// Record scan: the next group of four lines; lines missing at the end of the data stay
// empty and make the group incomplete. False at the end of the data.
bool ReadRecord(TextFile& file, RecordLines& record);

// Record scan for one drug: hands each group of the header whose name line names the drug to
// found (a last group cut short too, its missing lines empty), in the file's order, from the
// start of the data, while found returns true.
void ForEachRecordOf(TextFile& file, const std::string& header, const std::string& name,
                     const std::function<bool(const RecordLines&)>& found);

// What an append must write before its record, so that the header scan of the start-up lists
// and the record scan read the record as one of its own: the line feed that ends a last line
// without one, then empty lines that complete a last record cut short (by the header scan of
// the headers, or by the record scan) and leave its bytes as they are. Reads the file from
// where it stands to the end of the data.
std::string LeadForAppend(TextFile& file, const std::string* headers, size_t headerCount);
// The same, reading every line: what LeadForAppend does where lines may not come whole.
std::string LeadForAppendLineByLine(TextFile& file, const std::string* headers, size_t headerCount);
