// SPDX-License-Identifier: GPL-3.0-or-later
// The generated data files and the raw work that the program's is set beside.
#include "bench.h"

#include <QSettings>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <unistd.h>
#include <vector>

namespace Bench {

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

namespace {

const char* const Headers[] = {"ANALGESIC", "ANTIBIOTIC", "PREMED",
                               "SEDATIVE",  "STEROID",    "NON-STEROID"};

// Records of made-up names in mixed case, unique by a serial number, in random categories.
std::string MakeRecords(int count) {
    static const char* const parts[] = {"mor", "phi", "ne",  "car", "pro", "fen", "ami", "cil",
                                        "lin", "dex", "ame", "tha", "son", "med", "eto", "mid",
                                        "ine", "ket", "ami", "ace", "pro", "maz", "xyl", "azi"};
    static const char* const values[] = {"0.2", "10", "0.05", "2", "15", "180", "0.025", "5"};
    std::mt19937 random(42);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(count) * 48);
    for (int i = 0; i < count - 1; ++i) {
        std::string name;
        const int syllables = 2 + static_cast<int>(random() % 3);
        for (int s = 0; s < syllables; ++s)
            name += parts[random() % std::size(parts)];
        if (random() % 2)
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        name += ' ';
        name += std::to_string(i);
        bytes += std::string(Headers[random() % 6]) + "\r\n" + name + "\r\n" +
                 values[random() % 8] + "\r\n" + values[random() % 8] + "\r\n";
    }
    bytes += std::string(Headers[LastPage]) + "\r\n" + LastName + "\r\n0.2\r\n10\r\n";
    return bytes;
}

} // namespace

std::string& WorkDir() {
    static std::string dir;
    return dir;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A practice's dose ranges beside every data file: 10,000 rows, 2,000 drugs of five species
// each, the last drug's among them, so that every dose worked out is looked up and checked.
static std::string MakeRanges() {
    static const char* const species[] = {"", "dog", "cat", "rabbit", "horse"};
    std::mt19937 random(7);
    std::string bytes = "Category\tDrug\tSpecies\tLowest mg/kg\tHighest mg/kg\tLimit "
                        "mg/kg\tMost mg\tNever\tNote\r\n";
    bytes.reserve(10000 * 64);
    for (int i = 0; i < 10000; ++i) {
        const bool last = i >= 10000 - 5;
        const std::string drug = last ? LastName : "Drug " + std::to_string(i / 5);
        const char* const category = last ? Headers[LastPage] : Headers[random() % 6];
        bytes += std::string(category) + "\t" + drug + "\t" + species[i % 5] + "\t0,1\t0.5\t1\t" +
                 std::to_string(10 + random() % 90) + "\t\tIV or IM, every 4 h.\r\n";
    }
    return bytes;
}

const DataFile& DataFileOf(int records) {
    static std::map<int, DataFile> files;
    auto [it, made] = files.try_emplace(records);
    if (made) {
        it->second.path = WorkDir() + "/drugs-" + std::to_string(records) + ".dat";
        it->second.bytes = records ? MakeRecords(records) : std::string();
        WriteBytes(it->second.path, it->second.bytes);
        static const std::string ranges = MakeRanges();
        WriteBytes(WorkDir() + "/drugs-" + std::to_string(records) + ".ranges", ranges);
    }
    return it->second;
}

void UseDataFile(const std::string& path) {
    QSettings settings("Quillfen", "Pellarin");
    settings.setValue("filename/doserates", QString::fromStdString(path));
    settings.sync();
}

// The raw work: a sequential read of every line, as a plain C program would do it (one thread,
// so no stream locks).
size_t RawRead(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    char line[80];
    size_t lines = 0;
    while (::fgets_unlocked(line, sizeof line, file))
        ++lines;
    std::fclose(file);
    return lines;
}

// The raw work of a change: a copy of the file beside it, synced, renamed over a scratch copy,
// the folder synced.
void RawReplace(const std::string& path) {
    const std::string target = path + ".raw";
    const std::string temp = path + ".raw.new";
    std::vector<char> buffer(1 << 16);
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
        if (::write(out, buffer.data(), static_cast<size_t>(n)) != n)
            break;
    ::fsync(out);
    ::close(out);
    ::close(in);
    ::rename(temp.c_str(), target.c_str());
    const size_t slash = path.rfind('/');
    const int folder = ::open(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
}

} // namespace Bench
