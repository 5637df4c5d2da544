// SPDX-License-Identifier: GPL-3.0-or-later
// The data file's one reading, on any bytes a data file may hold:
// - the lines read tile the data byte for byte (only carriage returns dropped), and the
//   records stand in order, one after the other, inside the data;
// - after an overwrite, an append or a delete, every byte outside the changed record is as it
//   was, and reading the file again gives the records it had, changed as the change says;
// - a file that is no drug list, or a record that cannot be changed, is left byte for byte;
// - no change makes a record appear that was not listed, and a change writes the file without
//   the NUL bytes that a power cut may have left after its last line feed;
// - the fast paths give what their plain twins give: a header told by its length as by the
//   plain rule, the records of a drug from the places a scan noted as from a scan, and the
//   reading a change hands on (its bytes and places, moved as the change moved them, or those
//   of an earlier reading of the same bytes) as a fresh reading of the file.
#include "check.h"
#include "drugs/ratefile.h"
#include "platform/linescan.h"
#include "platform/strings.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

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
            ::unlink((Folder() + "/drugs.dat.lock").c_str());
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

// Text as written into the data: LF alone where every line of it ends so, else CR LF.
std::string InLineEnds(std::string_view data, const std::string& text) {
    bool any = false;
    bool lf = true;
    for (size_t i = 0; i < data.size(); ++i)
        if (data[i] == '\n') {
            any = true;
            lf = lf && (i == 0 || data[i - 1] != '\r');
        }
    return any && lf ? text : CrLf(text);
}

// The line search's two bodies agree from every offset near the start.
void CheckFirstBreak(std::string_view bytes) {
    for (size_t from = 0; from < std::min<size_t>(bytes.size(), 40); ++from)
        CHECK(FirstBreakSse2(bytes.substr(from)) == FirstBreakPortable(bytes.substr(from)));
}

// Every line read is a header by the scan's rule just where it is by the plain rule.
void CheckHeaders(const std::string& path) {
    TextFile file;
    CHECK(file.Open(path, "rt"));
    TextLine line;
    while (file.ReadLine(line, RateFormat::LineLimit))
        CHECK(RateFormat::CategoryOf(line.text, line.ended) ==
              RateFormat::CategoryOfPlain(line.text, line.ended));
}

// What a reading finds of a drug, asked of its places, beside a scan of another reading.
void CheckFound(RateFile& asked, RateFile& scanned, size_t category, const std::string& name) {
    for (const bool caseless : {false, true})
        CHECK(asked.RecordsOf(category, name, caseless) ==
              scanned.RecordsOfByScan(category, name, caseless));
}

void CheckLines(const std::string& path, const std::string& bytes) {
    TextFile file;
    CHECK(file.Open(path, "rt"));
    CHECK(file.RawBytes() == bytes);
    const size_t dataEnd = std::min(bytes.find('\x1a'), bytes.size());
    CHECK(file.DataEnd() == dataEnd);
    std::string line;
    size_t at = file.DataStart();
    while (file.ReadLine(line, RateFormat::LineLimit)) {
        CHECK(file.RawPos() > at && file.RawPos() <= dataEnd);
        CHECK(line.size() <= RateFormat::LineLimit);
        CHECK(line.find('\n') == std::string::npos || line.find('\n') == line.size() - 1);
        CHECK(line == WithoutCr(bytes.substr(at, file.RawPos() - at)));
        at = file.RawPos();
    }
    CHECK(WithoutCr(bytes.substr(at, dataEnd - at)).empty());
}

// A record as the lists and the look-up see it (its lines' texts), and where it stands.
struct Seen {
    size_t category;
    std::string name, mgPerKg, mgPerMl;
    int lines;
    size_t start, valuesStart, end;
    bool whole, valuesChangeable;

    auto Key() const { return std::tie(category, name, mgPerKg, mgPerMl, lines); }
    bool operator==(const Seen& other) const { return Key() == other.Key(); }
};

void RecordsOf(RateFile& file, std::vector<Seen>& records) {
    records.clear();
    size_t last = 0;
    file.ForEach([&](const RecordLines& r) {
        CHECK(r.start >= last && r.start < r.end && r.valuesStart <= r.end);
        last = r.end;
        records.push_back({r.category, std::string(Trimmed(r.name.text)),
                           std::string(r.mgPerKg.text), std::string(r.mgPerMl.text), r.lines,
                           r.start, r.valuesStart, r.end, r.onWholeLines,
                           r.onWholeLines && r.valuesOnOwnLine});
        return true;
    });
}

// Every record, or false where the file is no drug list.
bool Records(const std::string& path, std::vector<Seen>& records) {
    records.clear();
    RateFile file;
    if (!file.Read(path))
        return false;
    RecordsOf(file, records);
    return true;
}

// The reading a change hands on reads as the file does, read afresh, and finds the same records
// of the drug and of another.
void CheckHanded(const ChangeResult& result, const std::string& path, size_t category,
                 const std::string& name) {
    if (!result.reading)
        return;
    CHECK(result.reading->Unchanged());
    RateFile fresh;
    CHECK(fresh.Read(path));
    CheckFound(*result.reading, fresh, category, name);
    CheckFound(*result.reading, fresh, 0, "Morphine");
    std::vector<Seen> handed, read;
    RecordsOf(*result.reading, handed);
    RecordsOf(fresh, read);
    CHECK(handed.size() == read.size());
    for (size_t i = 0; i < handed.size(); ++i)
        CHECK(handed[i] == read[i] && handed[i].start == read[i].start &&
              handed[i].end == read[i].end);
}

// Where the data ends (at a Ctrl-Z or the end), and where its text ends before a tail of NUL
// bytes after the last line feed.
struct Ends {
    size_t data, text;
};
Ends EndsOf(const std::string& bytes) {
    const size_t data = std::min(bytes.find('\x1a'), bytes.size());
    const size_t start = data >= 3 && bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    size_t text = data;
    while (text > start && bytes[text - 1] == '\0')
        --text;
    if (text < data && text != start && bytes[text - 1] != '\n')
        text = data;
    return {data, text};
}

// Every drug listed after a change was listed before, or is the one it added, or the last
// record cut short that the empty lines before an added one complete.
void CheckNoneAppeared(const std::vector<Seen>& before, const std::vector<Seen>& now,
                       const Seen* added) {
    for (const Seen& record : now) {
        if (record.lines < 2 ||
            (added && record.category == added->category && record.name == added->name))
            continue;
        CHECK(std::any_of(before.begin(), before.end(), [&](const Seen& listed) {
            return (listed.lines > 1 || (added && &listed == &before.back())) &&
                   listed.category == record.category && listed.name == record.name;
        }));
    }
}

bool Matches(const Seen& record, size_t category, const std::string& name) {
    return record.category == category && record.lines > 1 && record.name == name;
}

void CheckUnchanged(const std::string& path, const std::string& bytes, const ChangeResult& result) {
    CHECK(result.outcome == ChangeResult::Failed ||
          result.outcome == ChangeResult::NothingToRemove);
    CHECK(Get(path) == bytes);
}

void CheckStore(const std::string& path, const std::string& bytes, const std::vector<Seen>& before,
                size_t category, const std::string& name, const RateFile* known) {
    Put(path, bytes);
    const ChangeResult result = StoreDrug(
        path, category, name,
        [] {
            return RateValues{"1.5", "2"};
        },
        0, known);
    CheckHanded(result, path, category, name);
    // The drug by its name, or else alike but for case, as the duplicate question finds it.
    auto found = std::find_if(before.begin(), before.end(),
                              [&](const Seen& record) { return Matches(record, category, name); });
    if (found == before.end())
        found = std::find_if(before.begin(), before.end(), [&](const Seen& record) {
            return record.category == category && record.lines > 1 &&
                   SameButCase(record.name, name);
        });
    const std::string after = Get(path);
    const Ends ends = EndsOf(bytes);
    std::vector<Seen> now;
    if (found != before.end()) {
        if (!found->valuesChangeable)
            return CheckUnchanged(path, bytes, result);
        CHECK(result.outcome == ChangeResult::Overwritten);
        // Only the bytes of the value lines changed, and a NUL tail went.
        const std::string prefix = bytes.substr(0, found->valuesStart);
        const std::string suffix =
            bytes.substr(found->end, ends.text - found->end) + bytes.substr(ends.data);
        CHECK(after.size() >= prefix.size() + suffix.size());
        CHECK(after.compare(0, prefix.size(), prefix) == 0);
        CHECK(after.compare(after.size() - suffix.size(), suffix.size(), suffix) == 0);
        std::vector<Seen> expected = before;
        Seen& changed = expected[static_cast<size_t>(found - before.begin())];
        changed.mgPerKg = "1.5";
        changed.mgPerMl = "2";
        changed.lines = 4;
        CHECK(Records(path, now));
        CHECK(now == expected);
        CheckNoneAppeared(before, now, nullptr);
        return;
    }
    CHECK(result.outcome == ChangeResult::Added);
    const std::string record =
        InLineEnds(std::string_view(bytes).substr(0, ends.text),
                   std::string(RateFormat::Headers[category]) + "\n" + name + "\n1.5\n2\n");
    const size_t kept = bytes.size() - (ends.data - ends.text);
    CHECK(after.size() >= kept + record.size());
    const std::string lead = after.substr(ends.text, after.size() - kept - record.size());
    CHECK(lead.find_first_not_of("\r\n") == std::string::npos);
    CHECK(after == bytes.substr(0, ends.text) + lead + record + bytes.substr(ends.data));
    // Every record reads as before, but a last one cut short, which the lead completes.
    CHECK(Records(path, now));
    CHECK(now.size() == before.size() + 1);
    for (size_t i = 0; i < before.size(); ++i) {
        if (i + 1 < before.size() || before[i].lines == 4) {
            CHECK(now[i] == before[i]);
            continue;
        }
        CHECK(now[i].category == before[i].category && now[i].lines == 4);
        CHECK(before[i].lines < 2 || now[i].name == before[i].name);
    }
    CHECK(now.back() == (Seen{category, name, "1.5", "2", 4, 0, 0, 0, true, true}));
    CheckNoneAppeared(before, now, &now.back());
}

void CheckRemove(const std::string& path, const std::string& bytes, const std::vector<Seen>& before,
                 size_t category, const std::string& name, const RateFile* known) {
    Put(path, bytes);
    const ChangeResult result = RemoveDrug(path, category, name, known);
    CheckHanded(result, path, category, name);
    std::vector<Seen> expected;
    std::string kept;
    size_t keptFrom = 0;
    bool blocked = false;
    for (const Seen& record : before) {
        if (!Matches(record, category, name)) {
            expected.push_back(record);
            continue;
        }
        blocked = blocked || !record.whole;
        kept += bytes.substr(keptFrom, record.start - keptFrom);
        keptFrom = record.end;
    }
    if (blocked || keptFrom == 0)
        return CheckUnchanged(path, bytes, result);
    CHECK(result.outcome == ChangeResult::Removed);
    const Ends ends = EndsOf(bytes);
    kept += bytes.substr(keptFrom, ends.text - keptFrom);
    // A byte-order mark brought to the start gets the removed record's line end before it.
    std::string after = Get(path);
    if (kept.starts_with("\xEF\xBB\xBF") && !bytes.starts_with("\xEF\xBB\xBF")) {
        const size_t lead = after.size() - kept.size() - (bytes.size() - ends.data);
        CHECK(lead == 1 || lead == 2);
        CHECK(after.substr(0, lead) == std::string("\r\n").substr(2 - lead));
        after.erase(0, lead);
    }
    CHECK(after == kept + bytes.substr(ends.data));
    // Where no drug is left to list, what is left may read as no drug list: the lists show no
    // drug either way.
    std::vector<Seen> now;
    if (!Records(path, now)) {
        CHECK(std::none_of(expected.begin(), expected.end(),
                           [](const Seen& record) { return record.lines > 1; }));
        return;
    }
    CheckNoneAppeared(before, now, nullptr);
    CHECK(now == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = Folder() + "/drugs.dat";
    Put(path, bytes);
    CheckFirstBreak(bytes);
    CheckLines(path, bytes);
    CheckHeaders(path);

    std::vector<Seen> before;
    if (!Records(path, before)) {
        CheckUnchanged(path, bytes, StoreDrug(path, 3, "Fuzzed drug", [] {
                           return RateValues{"1.5", "2"};
                       }));
        CheckUnchanged(path, bytes, RemoveDrug(path, 0, "Morphine"));
        return 0;
    }
    // A drug the file holds, where it holds one, and one it does not.
    const auto named = std::find_if(before.rbegin(), before.rend(),
                                    [](const Seen& record) { return record.lines > 1; });
    // An earlier reading of the same bytes, whose places the changes may take.
    RateFile known;
    CHECK(known.Read(path));
    RateFile scanned;
    CHECK(scanned.Read(path));
    if (named != before.rend() && !named->name.empty() &&
        named->name.find_first_of("\r\n") == std::string::npos) {
        CheckFound(known, scanned, named->category, named->name);
        CheckStore(path, bytes, before, named->category, named->name, &known);
        CheckRemove(path, bytes, before, named->category, named->name, &known);
    }
    CheckFound(known, scanned, 3, "Fuzzed drug");
    CheckStore(path, bytes, before, 3, "Fuzzed drug", nullptr);
    CheckRemove(path, bytes, before, 3, "Fuzzed drug", &known);
    return 0;
}
