// SPDX-License-Identifier: GPL-3.0-or-later
// What the record scan costs beside a plain scan of the same lines, in instructions, for
// callgrind to count (bench/scan-cost.sh runs it):
//   pellarin_bench_scan <mode> <records>
// reads a generated data file of so many records whole and runs one scan of it in a function
// whose name starts with Measured: "lines" finds each line end with memchr, as a plain C
// program would; "fgets" reads the file line by line as the benchmark's raw read does;
// "textfile" reads every line through TextFile; "records" looks the last drug up as the window
// does.
#include "bench.h"

#include "drugs/ratefile.h"
#include "platform/textfile.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace Bench;

namespace {

__attribute__((noinline)) size_t MeasuredLines(const std::string& raw) {
    size_t lines = 0;
    const char* at = raw.data();
    const char* const end = at + raw.size();
    while (at < end) {
        const void* lf = std::memchr(at, '\n', static_cast<size_t>(end - at));
        at = lf ? static_cast<const char*>(lf) + 1 : end;
        ++lines;
    }
    return lines;
}

__attribute__((noinline)) size_t MeasuredFgets(const std::string& path) {
    return RawRead(path);
}

__attribute__((noinline)) size_t MeasuredTextFile(TextFile& file) {
    TextLine line;
    size_t lines = 0;
    while (file.ReadLine(line, RateFormat::LineLimit))
        ++lines;
    return lines;
}

__attribute__((noinline)) size_t MeasuredRecords(RateFile& file) {
    return file.RecordsOf(LastPage, LastName).size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s lines|fgets|textfile|records <records>\n", argv[0]);
        return 2;
    }
    char folder[] = "/tmp/pellarin-scan-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    WorkDir() = folder;
    const std::string mode = argv[1];
    const DataFile& data = DataFileOf(std::atoi(argv[2]));
    size_t found = 0;
    if (mode == "lines") {
        found = MeasuredLines(data.bytes);
    } else if (mode == "fgets") {
        found = MeasuredFgets(data.path);
    } else if (mode == "textfile") {
        TextFile file;
        if (file.Open(data.path, "rt"))
            found = MeasuredTextFile(file);
    } else {
        RateFile file;
        if (!file.Read(data.path))
            return 1;
        found = MeasuredRecords(file);
    }
    std::printf("%zu\n", found);
    std::remove(data.path.c_str());
    std::remove(folder);
    return found > 0 ? 0 : 1;
}
