// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/textfile.h"

#include "platform/fileio.h"
#include "platform/linescan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileIo;

namespace {

constexpr char CtrlZ = 26;
// Straight into a buffer of the file's size; a file that grows meanwhile still comes whole.
bool ReadAll(int fd, off_t size, std::string& out) {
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

enum class Mode { Read, Update };

struct OpenMode {
    const char* name;
    Mode mode;
    int flags;
};
constexpr OpenMode OpenModes[] = {{"rt", Mode::Read, O_RDONLY}, {"rt+", Mode::Update, O_RDWR}};

} // namespace

struct TextFile::Impl {
    bool open = false;
    Mode mode = Mode::Read;
    std::string path;
    std::string raw;
    size_t dataStart = 0;
    size_t dataEnd = 0;
    size_t pos = 0;
    std::string error;

    bool PlainLine(size_t maxChars, std::string_view& text, bool& ended);
};

// The next line or piece of one where it holds no CR but the one before its LF; false, having
// read nothing, where it may hold another (the general way then reads it).
bool TextFile::Impl::PlainLine(size_t maxChars, std::string_view& text, bool& ended) {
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

TextFile::TextFile() : d(std::make_unique<Impl>()) {}

TextFile::~TextFile() {
    if (d->open)
        Close();
}

bool TextFile::Open(const std::string& path, const std::string& mode) {
    if (d->open)
        Close();
    *d = Impl{};
    d->path = path;

    const auto how = std::find_if(std::begin(OpenModes), std::end(OpenModes),
                                  [&](const OpenMode& m) { return mode == m.name; });
    if (how == std::end(OpenModes)) {
        d->error = CouldNot("open " + path, "unknown mode \"" + mode + "\"");
        return false;
    }
    d->mode = how->mode;
    const int flags = how->flags | O_CLOEXEC | O_NONBLOCK; // a FIFO must not hang the open

    // By the bit, not by open(): root may open anything, and every user gets the same reason.
    if (d->mode != Mode::Read && IsReadOnlyFile(path)) {
        d->error = CouldNot("open " + path, "the file is read-only");
        return false;
    }
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // A folder reads the same in every mode.
        d->error =
            CouldNot("open " + path, errno == EISDIR ? "it is not a regular file" : Reason(errno));
        return false;
    }

    // Asked afresh, not from what a share's client cached a moment ago: it reads no further
    // than the size it knows, and another workstation may just have made the file longer.
    struct statx st;
    std::string problem;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_TYPE | STATX_SIZE, &st) != 0)
        problem = Reason(errno);
    else if (!S_ISREG(st.stx_mode))
        problem = "it is not a regular file";
    else if (!ReadAll(fd, static_cast<off_t>(st.stx_size), d->raw))
        problem = Reason(errno);
    if (!problem.empty()) {
        ::close(fd);
        d->raw.clear();
        d->error = CouldNot("open " + path, problem);
        return false;
    }

    const size_t mark = d->raw.find(CtrlZ);
    d->dataEnd = mark == std::string::npos ? d->raw.size() : mark;
    if (d->raw.compare(0, 3, "\xEF\xBB\xBF") == 0 && d->dataEnd >= 3)
        d->pos = d->dataStart = 3;
    ::close(fd);
    d->open = true;
    return true;
}

bool TextFile::IsOpen() const {
    return d->open;
}

bool TextFile::ReadLine(std::string& line, size_t maxChars) {
    line.clear();
    if (!d->open || maxChars == 0)
        return false;
    std::string_view text;
    bool ended = false;
    if (d->PlainLine(maxChars, text, ended)) {
        line.reserve(text.size() + 1);
        line.append(text);
        if (ended)
            line.push_back('\n');
        return !line.empty();
    }
    const char* const raw = d->raw.data();
    size_t p = d->pos;
    while (p < d->dataEnd && line.size() < maxChars) {
        // CRs do not count towards the limit, so the room is in bytes up to the first CR.
        const char* const start = raw + p;
        const size_t room = std::min(d->dataEnd - p, maxChars - line.size());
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
            p = static_cast<size_t>(lf - raw) + 1;
        }
        break;
    }
    d->pos = p;
    return !line.empty();
}

bool TextFile::ReadLine(TextLine& line, size_t maxChars) {
    line.ended = false;
    line.text = {};
    if (!d->open || maxChars == 0)
        return false;
    if (d->PlainLine(maxChars, line.text, line.ended))
        return line.ended || !line.text.empty();
    // A CR inside the line: its text is made without it, in the line's own room.
    if (!ReadLine(line.room, maxChars))
        return false;
    line.ended = line.room.back() == '\n';
    line.text = std::string_view(line.room).substr(0, line.room.size() - (line.ended ? 1 : 0));
    return true;
}

const std::string& TextFile::RawBytes() const {
    return d->raw;
}
size_t TextFile::DataStart() const {
    return d->dataStart;
}
size_t TextFile::DataEnd() const {
    return d->dataEnd;
}
size_t TextFile::RawPos() const {
    return d->pos;
}
void TextFile::Rewind() {
    d->pos = d->dataStart;
}

void TextFile::EndDataAt(size_t end) {
    d->dataEnd = std::clamp(end, d->dataStart, d->dataEnd);
    d->pos = std::min(d->pos, d->dataEnd);
}

bool TextFile::Close() {
    if (!d->open) {
        d->error = CouldNot("close the file", "it is not open");
        return false;
    }
    d->open = false;
    return true;
}

const std::string& TextFile::LastError() const {
    return d->error;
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
