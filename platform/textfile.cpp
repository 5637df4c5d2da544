// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/textfile.h"

#include "platform/fileio.h"
#include "platform/linescan.h"
#include "platform/safereplace.h"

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

enum class Mode { Read, Update, Append };

struct OpenMode {
    const char* name;
    Mode mode;
    int flags;
};
constexpr OpenMode OpenModes[] = {
    {"rt", Mode::Read, O_RDONLY}, {"rt+", Mode::Update, O_RDWR}, {"rt+a", Mode::Append, O_RDWR}};

} // namespace

struct TextFile::Impl {
    bool open = false;
    int fd = -1;
    Mode mode = Mode::Read;
    std::string path;
    std::string raw;
    size_t dataStart = 0;
    size_t dataEnd = 0;
    size_t pos = 0;
    std::string out;
    bool writeInReadMode = false;
    std::string error;

    bool AppendOut();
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

    struct stat st;
    std::string problem;
    if (::fstat(fd, &st) != 0)
        problem = Reason(errno);
    else if (!S_ISREG(st.st_mode))
        problem = "it is not a regular file";
    else if (!ReadAll(fd, st.st_size, d->raw))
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
    if (d->mode == Mode::Read || d->mode == Mode::Update)
        ::close(fd);
    else
        d->fd = fd;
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

void TextFile::Write(const std::string& text) {
    WriteRaw(WithCrLf(text));
}

void TextFile::WriteRaw(const std::string& bytes) {
    if (!d->open)
        return;
    if (d->mode == Mode::Read || d->mode == Mode::Update) {
        d->writeInReadMode = true;
        return;
    }
    d->out += bytes;
}

bool TextFile::Impl::AppendOut() {
    if (out.empty())
        return true;
    // Behind a Ctrl-Z the text would be hidden from every reader, so it goes in where the data
    // ends, and the mark with all behind it stays: a whole replacement, in one step.
    if (dataEnd < raw.size())
        return SafeReplace(path, raw.substr(0, dataEnd) + out + raw.substr(dataEnd), error);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = CouldNot("add to " + path, errno);
        return false;
    }
    const off_t start = st.st_size;
    if (!WriteStepFully(fd, start, out))
        error = CouldNot("add to " + path, errno);
    else if (!SyncStep(fd))
        error = CouldNot("save " + path + " to disk", errno);
    else
        return true;

    if (TruncateStep(fd, start))
        ::fsync(fd);
    else
        error += "; the file could not be put back as it was: " + Reason(errno);
    return false;
}

bool TextFile::Close() {
    if (!d->open) {
        d->error = CouldNot("close the file", "it is not open");
        return false;
    }
    d->open = false;
    bool ok = true;
    if (d->writeInReadMode) {
        d->error = CouldNot("write to " + d->path, "it was opened for reading only");
        ok = false;
    } else if (d->mode == Mode::Append) {
        ok = d->AppendOut();
    }
    if (d->fd >= 0) {
        // After a good fsync the data is on disk whatever close says.
        ::close(d->fd);
        d->fd = -1;
    }
    d->out.clear();
    return ok;
}

const std::string& TextFile::LastError() const {
    return d->error;
}

std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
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
