// SPDX-License-Identifier: GPL-3.0-or-later
// What keeping the drug list's history costs a change: an overwrite as the program makes it (the
// version it replaces kept in the history, what changed put in the journal) beside the raw copy
// of the same file, synced, renamed, the folder synced; and the safe replace alone beside the
// replace that keeps the record, on the same bytes. Each pair is timed in turn within one
// iteration, so the ratio holds however busy the machine is; the medians are printed.
#include "drugs/history.h"
#include "bench.h"
#include "drugs/ratefile.h"
#include "platform/safereplace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Records of made-up names in random categories, the one overwritten last, as bench.cpp makes
// them.
std::string MakeRecords(int count) {
    static const char* const headers[] = {"ANALGESIC", "ANTIBIOTIC", "PREMED",
                                          "SEDATIVE",  "STEROID",    "NON-STEROID"};
    static const char* const values[] = {"0.2", "10", "0.05", "2", "15", "180", "0.025", "5"};
    std::mt19937 random(42);
    std::string bytes;
    for (int i = 0; i < count - 1; ++i)
        bytes += std::string(headers[random() % 6]) + "\r\nDrug " + std::to_string(i) + "\r\n" +
                 values[random() % 8] + "\r\n" + values[random() % 8] + "\r\n";
    return bytes + "ANTIBIOTIC\r\nZolazepam last\r\n0.2\r\n10\r\n";
}

void WriteSynced(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

} // namespace

using Bench::RawReplace;

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 60;
    char folder[] = "/tmp/pellarin-bench-history-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("| records | overwrite, history kept / raw copy | safe replace alone / raw | "
                "a restore's replace on record / raw | what a restore's record adds "
                "|\n|---|---|---|---|---|\n");
    for (const int records : {1000, 10000, 100000}) {
        const std::string path = std::string(folder) + "/drugs-" + std::to_string(records) + ".dat";
        const std::string bytes = MakeRecords(records);
        WriteSynced(path, bytes);
        std::vector<double> change, replace, recorded, raw, raw2, raw3;
        for (int i = 0; i < iterations; ++i) {
            auto start = Clock::now();
            RawReplace(path);
            raw.push_back(Since(start));
            start = Clock::now();
            const ChangeResult result = StoreDrug(path, 1, "Zolazepam last", [i] {
                return RateValues{i % 2 ? "0.3" : "0.2", "10"};
            });
            change.push_back(Since(start));
            if (result.outcome != ChangeResult::Overwritten || !result.error.empty()) {
                std::fprintf(stderr, "the overwrite failed: %s\n", result.error.c_str());
                return 1;
            }

            start = Clock::now();
            RawReplace(path);
            raw2.push_back(Since(start));
            std::string why;
            start = Clock::now();
            SafeReplace(path, bytes, why);
            replace.push_back(Since(start));

            start = Clock::now();
            RawReplace(path);
            raw3.push_back(Since(start));
            start = Clock::now();
            ReplaceOnRecord(path, {bytes}, why);
            recorded.push_back(Since(start));
        }
        std::printf("| %dk | %.2fx | %.2fx | %.2fx | %+.1f ms |\n", records / 1000,
                    Median(change) / Median(raw), Median(replace) / Median(raw2),
                    Median(recorded) / Median(raw3), (Median(recorded) - Median(replace)) * 1000);
        std::fflush(stdout);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
