// The text-file reader with the record scans, on any bytes a data file may hold:
// - the lines read tile the data byte for byte (only carriage returns dropped), and the
//   groups of the record scan tile it too, so a rewrite that keeps every other group loses
//   nothing;
// - an append keeps every old byte, and the new record is then read as a record of its own
//   by the header scan of the start-up lists and by the record scan;
// - where every line comes whole, the shortcuts give what reading every line gives: the look
//   for a drug, which reads only the lines that hold its name and the header lines before
//   them, ends where the scan line by line ends; the record scan for one drug, which reads
//   only the lines that hold its name, finds the records that reading every group finds; and
//   the lead of an append, which reads only the last lines, is the one reading every line
//   gives.
#include "check.h"
#include "mainform/records.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string Headers[6] = {"ANALGESIC\n", "ANTIBIOTIC\n", "PREMED\n",
                                "SEDATIVE\n",  "STEROID\n",    "NON-STEROID\n"};

const std::string& Folder() {
    static const std::string folder = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/pellarin-fuzz-XXXXXX";
        CHECK(::mkdtemp(pattern.data()) != nullptr);
        return pattern;
    }();
    static const bool cleared = [] {
        std::atexit([] {
            ::unlink((Folder() + "/drugs.dat").c_str());
            ::rmdir(Folder().c_str());
        });
        return true;
    }();
    (void)cleared;
    return folder;
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    CHECK(out.good());
}

std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WithoutCr(const std::string& bytes) {
    std::string out;
    std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(out),
                 [](char c) { return c != '\r'; });
    return out;
}

std::string CrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void CheckLines(const std::string& path, const std::string& bytes) {
    TextFile file;
    CHECK(file.Open(path, "rt"));
    CHECK(file.RawBytes() == bytes);
    const size_t dataEnd = std::min(bytes.find('\x1a'), bytes.size());
    CHECK(file.DataEnd() == dataEnd);
    std::string line;
    size_t at = 0;
    while (file.ReadLine(line, LineLimit)) {
        CHECK(file.RawPos() > at && file.RawPos() <= dataEnd);
        CHECK(line.size() <= LineLimit);
        CHECK(line.find('\n') == std::string::npos || line.find('\n') == line.size() - 1);
        CHECK(line == WithoutCr(bytes.substr(at, file.RawPos() - at)));
        at = file.RawPos();
    }
    CHECK(WithoutCr(bytes.substr(at, dataEnd - at)).empty());
}

std::string LinesOf(const RecordLines& record) {
    return record.header.Full() + record.name.Full() + record.mgPerKg.Full() +
           record.mgPerMl.Full();
}

// Returns the lines of the last complete group.
std::string CheckGroups(const std::string& path, const std::string& bytes) {
    TextFile file;
    CHECK(file.Open(path, "rt"));
    RecordLines record;
    std::string last;
    size_t groupStart = 0;
    std::string joined;
    while (ReadRecord(file, record)) {
        CHECK(file.RawPos() > groupStart);
        joined += bytes.substr(groupStart, file.RawPos() - groupStart);
        groupStart = file.RawPos();
        if (record.complete)
            last = LinesOf(record);
    }
    CHECK(WithoutCr(bytes.substr(groupStart, file.DataEnd() - groupStart)).empty());
    CHECK(joined + bytes.substr(groupStart) == bytes);
    return last;
}

// The names the start-up lists show for one category, as they load them.
std::vector<std::string> Listed(const std::string& path, const std::string& header) {
    TextFile file;
    CHECK(file.Open(path, "rt"));
    std::vector<std::string> names;
    std::string line, name;
    while (file.ReadLine(line, LineLimit)) {
        if (std::find(std::begin(Headers), std::end(Headers), line) == std::end(Headers))
            continue;
        if (!file.ReadLine(name, LineLimit))
            break;
        if (line == header)
            names.push_back(Trim(name));
        file.ReadLine(line, LineLimit);
        file.ReadLine(line, LineLimit);
    }
    return names;
}

// A group's lines, where it stands and whether it is complete: what a delete goes by.
std::string Described(const RecordLines& record) {
    return LinesOf(record) + std::to_string(record.start) + "-" + std::to_string(record.end) +
           (record.complete ? "+" : "-");
}

void CheckFind(const std::string& path, const std::string& header, const std::string& name) {
    for (const size_t limit : {LineLimit, LineLimit + 2}) {
        TextFile jumping, stepping;
        CHECK(jumping.Open(path, "rt") && stepping.Open(path, "rt"));
        CHECK(FindRecord(jumping, header, name, limit) ==
              FindRecordLineByLine(stepping, header, name, limit));
        CHECK(jumping.RawPos() == stepping.RawPos());
    }
    // The record scan for the drug, by its name where it can, against every group in turn.
    std::vector<std::string> byName, byGroup;
    TextFile file;
    CHECK(file.Open(path, "rt"));
    ForEachRecordOf(file, header, name, [&](const RecordLines& record) {
        byName.push_back(Described(record));
        return true;
    });
    file.Rewind();
    RecordLines record;
    while (ReadRecord(file, record))
        if (record.header.Is(header) && NameLineMatches(record.name, name))
            byGroup.push_back(Described(record));
    CHECK(byName == byGroup);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = Folder() + "/drugs.dat";
    Put(path, bytes);
    CheckLines(path, bytes);
    CheckGroups(path, bytes);
    const std::vector<std::string> analgesics = Listed(path, "ANALGESIC\n");
    CheckFind(path, "ANALGESIC\n", analgesics.empty() ? "Morphine" : analgesics.back());

    const std::string record = "SEDATIVE\nFuzzed drug\n1.5\n2\n";
    std::string lead;
    {
        TextFile file;
        CHECK(file.Open(path, "rt"));
        lead = LeadForAppendLineByLine(file, Headers, 6);
    }
    {
        TextFile file;
        CHECK(file.Open(path, "at+"));
        CHECK(LeadForAppend(file, Headers, 6) == lead);
        file.Write(lead + record);
        CHECK(file.Close());
    }
    CHECK(lead.find_first_not_of('\n') == std::string::npos);
    const std::string after = Get(path);
    const size_t dataEnd = std::min(bytes.find('\x1a'), bytes.size());
    CHECK(after == bytes.substr(0, dataEnd) + CrLf(lead + record) + bytes.substr(dataEnd));

    const std::vector<std::string> sedatives = Listed(path, "SEDATIVE\n");
    CHECK(!sedatives.empty() && sedatives.back() == "Fuzzed drug");
    CHECK(CheckGroups(path, after) == record);
    CheckFind(path, "SEDATIVE\n", "Fuzzed drug");
    return 0;
}
