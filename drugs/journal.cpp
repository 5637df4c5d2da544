// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/journal.h"

#include "platform/filelock.h"
#include "platform/safereplace.h"
#include "platform/strings.h"
#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes and reads the journal beside the data file. PathBeside finds its path, AppendToJournal
// writes rows there and expects the data file's lock to be held, and PutOnRecord takes that lock
// around it for callers without one. ReadJournal takes no lock: a line still being written has no
// line end yet and is left out. JournalLine and Cells are the two halves of one format, tabs
// between cells and a line end after each row, so they must be changed together.
std::string Reason(int err) {
    return std::strerror(err);
}

// Keeps the slash, so the folder of /x is / and not an empty path.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Gives at least one cell, so a caller may use front(), and a tab at the end gives an empty last
// cell. Each cell is converted by itself.
std::vector<std::string> Cells(std::string_view line) {
    std::vector<std::string> cells;
    for (;;) {
        const size_t tab = line.find('\t');
        cells.push_back(ToUtf8(std::string(line.substr(0, tab))));
        if (tab == std::string_view::npos)
            return cells;
        line.remove_prefix(tab + 1);
    }
}

} // namespace

std::string JournalFormat::FileBehind(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string target = real;
    std::free(real);
    return target;
}

std::string JournalFormat::NameBeside(const std::string& file, const std::string& suffix) {
    // A name as long as a name may be still has its files beside it: of a shorter start of it.
    constexpr size_t longestName = 255;
    const size_t slash = file.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t length = file.size() - name;
    if (length + suffix.size() > longestName) {
        // With .journal a name of 255 bytes is cut to 247, or a little shorter where that falls
        // inside a character. The suffix must be no longer than 255 bytes, or the subtraction
        // wraps round.
        length = longestName - suffix.size();
        // Cut where no character of UTF-8 is cut.
        while (length > 0 && (static_cast<unsigned char>(file[name + length]) & 0xC0) == 0x80)
            --length;
    }
    return file.substr(0, name + length) + suffix;
}

std::string JournalFormat::PathBeside(const std::string& dataFile) {
    const std::string file = FileBehind(dataFile);
    const size_t slash = file.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = file.rfind('.');
    // A name that only starts with a dot (".drugs") has no extension.
    if (dot == std::string::npos || dot <= name)
        return NameBeside(file, ".journal");
    return NameBeside(file.substr(0, dot), ".journal");
}

std::string JournalLine(const JournalRow& row) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            line += '\t';
        for (const char c : row[i])
            line += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
    }
    return line + "\r\n";
}

bool AppendToJournal(const std::string& dataFile, const std::vector<JournalRow>& rows,
                     std::string& error) {
    const std::string path = JournalFormat::PathBeside(dataFile);
    struct stat data {};
    const bool dataKnown = ::stat(dataFile.c_str(), &data) == 0;
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "could not open the journal " + path + ": " + Reason(errno);
        return false;
    }
    std::string bytes;
    struct stat st {};
    const bool isNew = ::fstat(fd, &st) == 0 && st.st_size == 0;
    if (isNew) {
        // Whoever may change the list may write its journal; nobody else gets more.
        if (dataKnown) {
            // The group only where the user is one of it.
            const bool sameGroup =
                st.st_gid == data.st_gid || ::fchown(fd, static_cast<uid_t>(-1), data.st_gid) == 0;
            // The umask narrows the mode given to open but not this one; 0666 leaves out the
            // execute bits. Both this and the change of group are attempts: the rows are written
            // even if they fail.
            const bool sameMode = ::fchmod(fd, data.st_mode & 0666) == 0;
            (void)sameGroup;
            (void)sameMode;
        }
        JournalRow titles;
        std::copy(JournalFormat::Titles.begin(), JournalFormat::Titles.end(), titles.begin());
        bytes = JournalLine(titles);
    } else {
        // Stays a line end where the byte cannot be read, so that no extra line end is added then.
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            bytes = "\r\n";
    }
    for (const JournalRow& row : rows)
        bytes += JournalLine(row);
    // One write, so that a copy killed now leaves the lines whole or none of them.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close may set errno anew, so the reason for a failed write is put by first; where only close
    // failed, its own errno is used.
    const int err = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = "could not write to the journal " + path + ": " + Reason(written ? errno : err);
        return false;
    }
    // A new file's name is an entry in the folder, which the file's own fsync need not bring to
    // disk.
    if (isNew)
        SyncFolder(FolderOf(path));
    return true;
}

bool PutOnRecord(const std::string& dataFile, const std::vector<JournalRow>& rows,
                 std::string& error, std::string& lockLeft) {
    FileLock lock(dataFile);
    // Where no lock file can be made no other copy can make one either.
    if (!lock.TryLock() && lock.Busy()) {
        error = "the data file " + dataFile + " is in use by another copy of Pellarin";
        return false;
    }
    const bool written = AppendToJournal(dataFile, rows, error);
    lock.Release(lockLeft);
    return written;
}

bool ReadJournal(const std::string& dataFile, JournalReading& reading, std::string& error) {
    reading = {};
    reading.titles.assign(JournalFormat::Titles.begin(), JournalFormat::Titles.end());
    const std::string path = JournalFormat::PathBeside(dataFile);
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (errno == ENOENT)
            return true;
        error = "could not read the journal " + path + ": " + Reason(errno);
        return false;
    }
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    bool first = true;
    for (size_t end; (end = text.find('\n')) != std::string_view::npos;
         text.remove_prefix(end + 1)) {
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        std::vector<std::string> cells = Cells(line);
        // Only the first line that is not empty can be the header, known by its first cell being
        // Time. Without that it is kept as a row under the usual titles.
        if (first && cells.front() == JournalFormat::Titles[JournalFormat::Time]) {
            reading.titles = std::move(cells);
        } else {
            // Short rows are filled up with empty cells, so that each title has one; a longer row
            // keeps its extra cells.
            cells.resize(std::max(cells.size(), reading.titles.size()));
            reading.rows.push_back(std::move(cells));
        }
        first = false;
    }
    return true;
}
