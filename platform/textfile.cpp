// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/textfile.h"

#include "platform/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace FileIo;

namespace {

constexpr char CtrlZ = 26;
// Straight into a buffer of the file's size; a file that grows meanwhile still comes whole.
// Room for a record or two more, so that an append to the bytes read moves none of them.
constexpr size_t AppendRoom = 4096;

bool ReadAll(int fd, off_t size, std::string& out) {
    out.reserve((size > 0 ? static_cast<size_t>(size) : 0) + AppendRoom);
    out.resize(size > 0 ? static_cast<size_t>(size) : 0);
    size_t done = 0;
    char more[4096];
    for (;;) {
        const bool full = done == out.size();
        const ssize_t n = RetryInterrupted([&] {
            return full ? ::read(fd, more, sizeof more)
                        : ::read(fd, out.data() + done, out.size() - done);
        });
        if (n < 0)
            return false;
        if (n == 0) {
            out.resize(done);
            return true;
        }
        if (full)
            out.append(more, static_cast<size_t>(n));
        done += static_cast<size_t>(n);
    }
}

// What a signature is made of, and how a file's answer makes one.
constexpr unsigned SignatureMask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_CTIME;

FileSignature SignatureFrom(const struct statx& st) {
    const auto ns = [](const struct statx_timestamp& t) {
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    return {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, st.stx_size, ns(st.stx_mtime),
            ns(st.stx_ctime)};
}

enum class Mode { Read, Update };

struct OpenMode {
    const char* name;
    Mode mode;
    int flags;
};
constexpr OpenMode OpenModes[] = {{"rt", Mode::Read, O_RDONLY}, {"rt+", Mode::Update, O_RDWR}};

} // namespace

bool TextFile::PlainLine(size_t maxChars, std::string_view& text, bool& ended) {
    const char* const first = raw.data() + pos;
    const size_t reach = std::min(dataEnd - pos, maxChars);
    const size_t end = FirstBreak(std::string_view(first, reach));
    size_t skip = 1;
    if (end < reach && first[end] == '\r') {
        // Only a CR right before an LF within the limit leaves the line plain.
        if (end + 1 >= reach || first[end + 1] != '\n')
            return false;
        skip = 2;
    }
    ended = end < reach;
    text = std::string_view(first, end);
    pos += ended ? end + skip : end;
    return true;
}

TextFile::~TextFile() {
    if (open)
        Close();
}

bool TextFile::Open(const std::string& path, const std::string& mode) {
    if (open)
        Close();
    raw = std::string();
    dataStart = dataEnd = pos = 0;
    error.clear();

    const auto how = std::find_if(std::begin(OpenModes), std::end(OpenModes),
                                  [&](const OpenMode& m) { return mode == m.name; });
    if (how == std::end(OpenModes)) {
        error = CouldNot("open " + path, "unknown mode \"" + mode + "\"");
        return false;
    }
    const int flags = how->flags | O_CLOEXEC | O_NONBLOCK; // a FIFO must not hang the open

    // By the bit, not by open(): root may open anything, and every user gets the same reason.
    if (how->mode != Mode::Read && IsReadOnlyFile(path)) {
        error = CouldNot("open " + path, "the file is read-only");
        return false;
    }
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // A folder reads the same in every mode.
        error =
            CouldNot("open " + path, errno == EISDIR ? "it is not a regular file" : Reason(errno));
        return false;
    }

    // Asked afresh, not from what a share's client cached a moment ago: it reads no further
    // than the size it knows, and another workstation may just have made the file longer.
    struct statx st;
    std::string problem;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, SignatureMask, &st) != 0)
        problem = Reason(errno);
    else if (!S_ISREG(st.stx_mode))
        problem = "it is not a regular file";
    else if (!ReadAll(fd, static_cast<off_t>(st.stx_size), raw))
        problem = Reason(errno);
    if (!problem.empty()) {
        ::close(fd);
        raw.clear();
        error = CouldNot("open " + path, problem);
        return false;
    }

    signature = SignatureFrom(st);
    FindData();
    ::close(fd);
    open = true;
    return true;
}

void TextFile::OpenBytes(std::string bytes, const FileSignature& of) {
    if (open)
        Close();
    raw = std::move(bytes);
    dataStart = dataEnd = pos = 0;
    error.clear();
    signature = of;
    FindData();
    open = true;
}

void TextFile::FindData() {
    const size_t mark = raw.find(CtrlZ);
    dataEnd = mark == std::string::npos ? raw.size() : mark;
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0 && dataEnd >= 3)
        pos = dataStart = 3;
}

bool TextFile::ReadLine(std::string& line, size_t maxChars) {
    line.clear();
    if (!open || maxChars == 0)
        return false;
    std::string_view text;
    bool ended = false;
    if (PlainLine(maxChars, text, ended)) {
        line.reserve(text.size() + 1);
        line.append(text);
        if (ended)
            line.push_back('\n');
        return !line.empty();
    }
    const char* const bytes = raw.data();
    size_t p = pos;
    while (p < dataEnd && line.size() < maxChars) {
        // CRs do not count towards the limit, so the room is in bytes up to the first CR.
        const char* const start = bytes + p;
        const size_t room = std::min(dataEnd - p, maxChars - line.size());
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', room));
        const size_t span = lf ? static_cast<size_t>(lf - start) : room;
        const auto* cr = static_cast<const char*>(std::memchr(start, '\r', span));
        const size_t run = cr ? static_cast<size_t>(cr - start) : span;
        line.append(start, run);
        p += run;
        if (cr && cr + 1 != lf) {
            ++p;
            continue;
        }
        if (lf) {
            line += '\n';
            p = static_cast<size_t>(lf - bytes) + 1;
        }
        break;
    }
    pos = p;
    return !line.empty();
}

// What the inline reading leaves: a piece of a longer line, a last line without its LF, the
// end, and a line with a CR inside.
bool TextFile::ReadLineWithCr(TextLine& line, size_t maxChars) {
    line.ended = false;
    line.text = {};
    if (!open || maxChars == 0)
        return false;
    if (PlainLine(maxChars, line.text, line.ended))
        return line.ended || !line.text.empty();
    // A CR inside the line: its text is made without it, in the line's own room.
    if (!ReadLine(line.room, maxChars))
        return false;
    line.ended = line.room.back() == '\n';
    line.text = std::string_view(line.room).substr(0, line.room.size() - (line.ended ? 1 : 0));
    return true;
}

void TextFile::EndDataAt(size_t end) {
    dataEnd = std::clamp(end, dataStart, dataEnd);
    pos = std::min(pos, dataEnd);
}

std::string TextFile::TakeBytes() {
    std::string bytes = std::move(raw);
    raw = std::string();
    dataStart = dataEnd = pos = 0;
    open = false;
    return bytes;
}

bool TextFile::Close() {
    if (!open) {
        error = CouldNot("close the file", "it is not open");
        return false;
    }
    open = false;
    return true;
}

std::optional<FileSignature> SignatureOf(const std::string& path) {
    struct statx st;
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_FORCE_SYNC, SignatureMask, &st) != 0 ||
        !S_ISREG(st.stx_mode))
        return std::nullopt;
    return SignatureFrom(st);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

bool CanReadAndWrite(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) &&
           ::access(path.c_str(), R_OK | W_OK) == 0;
}

bool CreateNewFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    const int fd = RetryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    struct stat st {};
    const bool read = ::fstat(fd, &st) == 0 && ReadAll(fd, st.st_size, bytes);
    const int err = errno;
    ::close(fd);
    errno = err;
    return read;
}
