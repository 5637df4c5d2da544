// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/textfile.h"
#include "platform/textfile_seams.h"

#include "platform/linescan.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr char CtrlZ = 26;

std::function<bool(WriteStep)>& FaultHook() {
    static std::function<bool(WriteStep)> hook;
    return hook;
}

bool Faulted(WriteStep step) {
    const auto& hook = FaultHook();
    if (hook && hook(step)) {
        errno = EIO;
        return true;
    }
    return false;
}

std::string Reason(int err) {
    return std::generic_category().message(err);
}

// Every failure the user reads: "could not <what>: <reason>".
std::string CouldNot(const std::string& what, const std::string& reason) {
    return "could not " + what + ": " + reason;
}
std::string CouldNot(const std::string& what, int err) {
    return CouldNot(what, Reason(err));
}

// A system call again while a signal interrupted it. Never for close(): the descriptor is
// gone after an interrupted close, and another thread may already have its number.
template <class Call> auto RetryInterrupted(Call call) {
    decltype(call()) result;
    do
        result = call();
    while (result == -1 && errno == EINTR);
    return result;
}

bool WriteFully(int fd, off_t offset, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = RetryInterrupted([&] {
            return ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        });
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The pieces one after the other from offset; a faulted write still puts half of them out,
// so that callers must really undo.
bool WritePiecesFully(int fd, off_t offset, std::span<const std::string_view> pieces) {
    size_t room = 0;
    for (const std::string_view piece : pieces)
        room += piece.size();
    const bool faulted = Faulted(WriteStep::Write);
    if (faulted)
        room /= 2;
    for (const std::string_view piece : pieces) {
        const size_t size = std::min(piece.size(), room);
        if (!WriteFully(fd, offset, piece.data(), size))
            return false;
        offset += static_cast<off_t>(size);
        room -= size;
    }
    if (faulted)
        errno = EIO;
    return !faulted;
}

bool WriteStepFully(int fd, off_t offset, const std::string& bytes) {
    const std::string_view whole = bytes;
    return WritePiecesFully(fd, offset, std::span(&whole, 1));
}

bool SyncStep(int fd) {
    if (Faulted(WriteStep::Sync))
        return false;
    return RetryInterrupted([fd] { return ::fsync(fd); }) == 0;
}

bool TruncateStep(int fd, off_t length) {
    if (Faulted(WriteStep::Truncate))
        return false;
    return RetryInterrupted([&] { return ::ftruncate(fd, length); }) == 0;
}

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

constexpr char CopySuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t CopySuffixLength = 6;
// A change takes well under a second; a copy this old was left by a killed one.
constexpr time_t StaleCopySeconds = 5 * 60;

std::string RandomSuffix() {
    std::string s(CopySuffixLength, 'X');
    for (char& c : s)
        c = CopySuffixChars[QRandomGenerator::global()->bounded(62)];
    return s;
}

// The folder of a file and the hidden name that each new copy of it starts with.
std::pair<std::string, std::string> CopyPlace(const std::string& target) {
    const size_t slash = target.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Appended, not joined with +: GCC 12 warns falsely of overlapping copies on the joins.
    std::string copyName = ".";
    copyName.append(target, nameStart).append(".");
    return {slash == std::string::npos ? "./" : target.substr(0, nameStart), copyName};
}

// Through a link the file it points to is replaced, so the link stays.
bool FollowLink(const std::string& path, std::string& target, std::string& error) {
    target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return true;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
        error = CouldNot("follow the link " + path, errno);
        return false;
    }
    target = real;
    std::free(real);
    return true;
}

// The owner of a lock: the process, and the machine and the run of it that the process lives
// in. A clone of a disk image shares the host name and often the machine id, never a boot id.
struct Owner {
    qint64 pid = 0;
    QByteArray host, machineId, bootId;
};

Owner Me() {
    static const QByteArray host = QSysInfo::machineHostName().toUtf8();
    static const QByteArray machineId = QSysInfo::machineUniqueId();
    static const QByteArray bootId = QSysInfo::bootUniqueId();
    // Not kept: a forked child is another owner.
    return {::getpid(), host, machineId, bootId};
}

// The owner's mark in the names of its new copies, so that a copy that takes over its lock
// knows which of them it left.
std::string OwnerTag(qint64 pid, const QByteArray& bootId) {
    std::string tag = std::to_string(pid) + "-";
    for (const char c : bootId.left(8))
        if (std::isxdigit(static_cast<unsigned char>(c)))
            tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tag;
}

enum class Mode { Read, Update, Append, Write };

struct OpenMode {
    const char* name;
    Mode mode;
    int flags;
    bool mayCreate;
};
constexpr OpenMode OpenModes[] = {{"rt", Mode::Read, O_RDONLY, false},
                                  {"rt+", Mode::Update, O_RDWR, false},
                                  {"at+", Mode::Append, O_RDWR, true},
                                  {"rt+a", Mode::Append, O_RDWR, false},
                                  {"w", Mode::Write, O_WRONLY, true}};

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
    bool WriteOut();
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
    const bool mayCreate = how->mayCreate;

    // By the bit, not by open(): root may open anything, and every user gets the same reason.
    if (d->mode != Mode::Read && IsReadOnlyFile(path)) {
        d->error = CouldNot("open " + path, "the file is read-only");
        return false;
    }
    bool created = false;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT && mayCreate) {
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
    }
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
    else if (d->mode == Mode::Write && ::ftruncate(fd, 0) != 0)
        problem = Reason(errno);
    else if (d->mode != Mode::Write && !ReadAll(fd, st.st_size, d->raw))
        problem = Reason(errno);
    if (!problem.empty()) {
        ::close(fd);
        if (created)
            ::unlink(path.c_str());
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
    if (!d->open)
        return;
    if (d->mode == Mode::Read || d->mode == Mode::Update) {
        d->writeInReadMode = true;
        return;
    }
    for (const char c : text) {
        if (c == '\n')
            d->out += '\r';
        d->out += c;
    }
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

bool TextFile::Impl::WriteOut() {
    if (!WriteStepFully(fd, 0, out)) {
        error = CouldNot("write " + path, errno);
        return false;
    }
    if (!SyncStep(fd)) {
        error = CouldNot("save " + path + " to disk", errno);
        return false;
    }
    return true;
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
    } else if (d->mode == Mode::Write) {
        ok = d->WriteOut();
    }
    if (d->fd >= 0) {
        // After a good fsync the data is on disk whatever close says.
        if (::close(d->fd) != 0 && ok && d->mode == Mode::Write && errno != EINTR) {
            d->error = CouldNot("close " + d->path, errno);
            ok = false;
        }
        d->fd = -1;
    }
    d->out.clear();
    return ok;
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

namespace {

// The file a replacement writes: the file itself, or the one a link points to.
struct Target {
    std::string path;
    bool exists = false;
    struct stat old = {};
};

// Only an existing writable regular file, or none at all, may be replaced.
bool ResolveTarget(const std::string& path, Target& target, std::string& error) {
    if (!FollowLink(path, target.path, error))
        return false;
    if (::stat(target.path.c_str(), &target.old) != 0) {
        if (errno == ENOENT)
            return true;
        error = CouldNot("replace " + path, errno);
        return false;
    }
    target.exists = true;
    if (!S_ISREG(target.old.st_mode))
        error = CouldNot("replace " + path, "it is not a regular file");
    else if (!(target.old.st_mode & S_IWUSR))
        error = CouldNot("replace " + path, "the file is read-only");
    else if (::access(target.path.c_str(), W_OK) != 0)
        error = CouldNot("replace " + path, errno);
    else
        return true;
    return false;
}

using Attributes = std::map<std::string, std::string>;
constexpr char AccessListName[] = "system.posix_acl_access";

int CreateExclusively(const std::string& prefix, std::string& name) {
    if (Faulted(WriteStep::Create))
        return -1;
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + RandomSuffix();
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    return fd;
}

// A file's extended attributes by name; its access control list is one of them. False with
// errno set where they cannot be read; a file system without them gives none.
template <class List, class Get> bool ReadAttributes(List list, Get get, Attributes& out) {
    // Again where one came or went between the calls.
    for (int attempt = 0; attempt < 10; ++attempt) {
        out.clear();
        ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        std::string names(static_cast<size_t>(size), '\0');
        size = list(names.data(), names.size());
        if (size < 0 && errno == ERANGE)
            continue;
        if (size < 0)
            return false;
        names.resize(static_cast<size_t>(size));
        bool again = false;
        for (size_t at = 0; at < names.size() && !again;
             at += std::strlen(names.c_str() + at) + 1) {
            const char* name = names.c_str() + at;
            ssize_t length = get(name, nullptr, 0);
            std::string value(length > 0 ? static_cast<size_t>(length) : 0, '\0');
            if (length > 0)
                length = get(name, value.data(), value.size());
            if (length < 0 && (errno == ENODATA || errno == ERANGE))
                again = true;
            else if (length < 0)
                return false;
            else
                out[name] = value.substr(0, static_cast<size_t>(length));
        }
        if (!again)
            return true;
    }
    errno = EAGAIN;
    return false;
}

// The old file's owner where the system lets us, its group, its access control list and other
// extended attributes, and its permission bits; a brand-new file keeps the bits the umask gave
// it. False with errno set where they cannot all be kept: the new copy must not give anyone
// less or more access than the old file did.
bool KeepAccessRights(int fd, const Target& target) {
    if (Faulted(WriteStep::Permissions))
        return false;
    if (!target.exists)
        return true;
    struct stat mine;
    if (::fstat(fd, &mine) != 0)
        return false;
    const struct stat& old = target.old;
    // Only root may give the copy away; the group may be what lets the other users in.
    if (mine.st_uid != old.st_uid && ::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) == 0)
        mine.st_gid = old.st_gid;
    if (mine.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        return false;

    const char* oldPath = target.path.c_str();
    Attributes had, got;
    if (!ReadAttributes([&](char* names, size_t size) { return ::listxattr(oldPath, names, size); },
                        [&](const char* name, void* value, size_t size) {
                            return ::getxattr(oldPath, name, value, size);
                        },
                        had) ||
        !ReadAttributes([&](char* names, size_t size) { return ::flistxattr(fd, names, size); },
                        [&](const char* name, void* value, size_t size) {
                            return ::fgetxattr(fd, name, value, size);
                        },
                        got))
        return false;
    for (const auto& [name, value] : had) {
        const auto given = got.find(name);
        if ((given == got.end() || given->second != value) &&
            ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    // One that the folder's default list gave the copy would let in whom the old file did not.
    if (!had.contains(AccessListName) && got.contains(AccessListName) &&
        ::fremovexattr(fd, AccessListName) != 0)
        return false;
    // Last: a change of owner clears the set-id bits, and the list's mask follows the bits.
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// The new copy beside the target, whole and on disk; on failure it is gone again.
bool WriteSiblingCopy(const std::string& path, const Target& target,
                      std::span<const std::string_view> pieces, std::string& copy,
                      std::string& error) {
    const auto [folder, copyName] = CopyPlace(target.path);
    int fd = CreateExclusively(folder + copyName + OwnerTag(::getpid(), Me().bootId) + ".", copy);
    if (fd < 0) {
        error = CouldNot("create the new copy of " + path, errno);
        return false;
    }
    std::string failed;
    if (!KeepAccessRights(fd, target))
        failed = "keep the access rights of " + path + " on its new copy";
    else if (!WritePiecesFully(fd, 0, pieces))
        failed = "write the new copy of " + path;
    else if (!SyncStep(fd))
        failed = "save the new copy of " + path + " to disk";
    if (failed.empty()) {
        const bool closeFaulted = Faulted(WriteStep::Close);
        const bool closed = ::close(fd) == 0;
        fd = -1;
        if (closeFaulted || !closed) {
            if (closeFaulted)
                errno = EIO;
            failed = "close the new copy of " + path;
        }
    }
    if (failed.empty())
        return true;
    const int err = errno;
    if (fd >= 0)
        ::close(fd);
    ::unlink(copy.c_str());
    error = CouldNot(failed, err);
    return false;
}

// The rename cannot be taken back once done; a failed folder sync after it changes nothing.
bool CommitCopy(const std::string& path, const Target& target, const std::string& copy,
                std::string& error) {
    if (Faulted(WriteStep::Rename) || ::rename(copy.c_str(), target.path.c_str()) != 0) {
        error = CouldNot("put the new copy in place of " + path, errno);
        ::unlink(copy.c_str());
        return false;
    }
    const int dir =
        ::open(CopyPlace(target.path).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

bool SafeReplace(const std::string& path, std::initializer_list<std::string_view> pieces,
                 std::string& error) {
    Target target;
    std::string copy;
    return ResolveTarget(path, target, error) &&
           WriteSiblingCopy(path, target, pieces, copy, error) &&
           CommitCopy(path, target, copy, error);
}

bool SafeReplace(const std::string& path, const std::string& bytes, std::string& error) {
    return SafeReplace(path, {std::string_view(bytes)}, error);
}

void SetWriteFault(std::function<bool(WriteStep)> shouldFail) {
    FaultHook() = std::move(shouldFail);
}

namespace {

bool IsOwnerTag(std::string_view tag) {
    const size_t dash = tag.find('-');
    return dash != 0 && dash != std::string_view::npos &&
           tag.find_first_not_of("0123456789") == dash &&
           tag.find_first_not_of("0123456789abcdef", dash + 1) == std::string_view::npos;
}

// Removes the new copies of path named by an owner (by any where ownerTag is empty) whose last
// change is longer ago than minAge seconds (of any age where it is negative).
void RemoveCopies(const std::string& path, const std::string& ownerTag, time_t minAge) {
    std::string target, error;
    if (!FollowLink(path, target, error))
        return;
    const auto [folder, copyName] = CopyPlace(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() < copyName.size() + CopySuffixLength || !name.starts_with(copyName))
            continue;
        // Either <owner tag>.<suffix>, or the suffix alone as older versions named them.
        const std::string_view rest = name.substr(copyName.size());
        const std::string_view suffix = rest.substr(rest.size() - CopySuffixLength);
        const std::string_view tag = rest.size() > CopySuffixLength
                                         ? rest.substr(0, rest.size() - CopySuffixLength - 1)
                                         : std::string_view();
        if (suffix.find_first_not_of(CopySuffixChars) != std::string_view::npos ||
            (rest.size() > CopySuffixLength && (rest[tag.size()] != '.' || !IsOwnerTag(tag))) ||
            (!ownerTag.empty() && tag != ownerTag))
            continue;
        const std::string copy = folder + std::string(name);
        struct stat st;
        if (::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (minAge < 0 || now - st.st_mtime > minAge))
            ::unlink(copy.c_str());
    }
    ::closedir(dir);
}

int lockWaitMs = 5000;
// Well above the longest pause between two refreshes of a held lock, on a slow share too.
int lockStaleMs = 30000;

} // namespace

void RemoveStaleCopies(const std::string& path, bool tookOver) {
    RemoveCopies(path, {}, tookOver ? lockStaleMs / 1000 : StaleCopySeconds);
}

void SetLockWait(int ms) {
    lockWaitMs = ms < 0 ? 5000 : ms;
}

void SetLockStaleTime(int ms) {
    lockStaleMs = ms < 0 ? 30000 : ms;
}

namespace {

// The lock file's text, as earlier versions wrote it too: pid, program, host name, machine id,
// boot id, a line each.
QByteArray OwnerText(const Owner& owner) {
    return QByteArray::number(owner.pid) + '\n' + QCoreApplication::applicationName().toUtf8() +
           '\n' + owner.host + '\n' + owner.machineId + '\n' + owner.bootId + '\n';
}

Owner ReadOwner(const QByteArray& text) {
    const QList<QByteArray> lines = text.split('\n');
    Owner owner;
    bool ok = false;
    owner.pid = lines.value(0).toLongLong(&ok);
    if (!ok || owner.pid <= 0)
        return {};
    owner.host = lines.value(2);
    owner.machineId = lines.value(3);
    owner.bootId = lines.value(4);
    return owner;
}

// Only here, in this very run of this machine, does a process id tell whether its owner lives.
bool ProvablyDeadHere(const Owner& owner) {
    const Owner me = Me();
    return owner.pid > 0 && !me.bootId.isEmpty() && owner.host == me.host &&
           owner.machineId == me.machineId && owner.bootId == me.bootId &&
           ::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH;
}

// A lock file as one look found it.
struct LockLook {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    Owner owner;
    bool abandoned = false;
};

// Abandoned: no running copy holds it (where the file system passes locks, a running holder
// keeps it locked), and its owner is provably dead here or it has not been refreshed for the
// stale time. A time in the future counts as fresh.
LockLook Look(const std::string& name) {
    LockLook look;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return look;
    }
    look.exists = true;
    look.dev = st.st_dev;
    look.ino = st.st_ino;
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof text);
    look.owner = ReadOwner(QByteArray(text, n > 0 ? int(n) : 0));
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);

    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ageMs = (qint64(now.tv_sec) - st.st_mtim.tv_sec) * 1000 +
                         (qint64(now.tv_nsec) - st.st_mtim.tv_nsec) / 1000000;
    look.abandoned = !held && (ProvablyDeadHere(look.owner) || ageMs > lockStaleMs);
    return look;
}

// Removes the lock file that a look found, unless another has taken its place since.
bool RemoveLooked(const std::string& name, const LockLook& look) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && st.st_dev == look.dev && st.st_ino == look.ino &&
           ::unlink(name.c_str()) == 0;
}

bool WriteOwner(int fd) {
    // Locked before any other copy can see it; a file system without locks just has none.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const QByteArray text = OwnerText(Me());
    return WriteFully(fd, 0, text.constData(), size_t(text.size()));
}

// Makes the lock file at name with the owner in it, held open in fd. Where the file system
// allows, it appears with its owner already written, so that no copy killed in between leaves
// one without; elsewhere it is made empty and written at once. 0 or the errno.
int MakeLockFile(const std::string& name, int& fd) {
    const std::string folder = CopyPlace(name).first;
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (WriteOwner(fd) &&
            ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        const int err = errno;
        ::close(fd);
        fd = -1;
        if (err == EEXIST)
            return err;
    }
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    if (WriteOwner(fd))
        return 0;
    const int err = errno;
    ::unlink(name.c_str());
    ::close(fd);
    fd = -1;
    return err;
}

// While a lock is held, its file's time is set anew every little while: a change that stalls
// on a slow share keeps its lock. Through the descriptor, so that a lock that was taken over
// meanwhile is never refreshed in the name of its new owner.
class Refresher {
public:
    explicit Refresher(int fd) : thread([this, fd] { Run(fd); }) {}
    ~Refresher() {
        {
            std::lock_guard guard(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    void Run(int fd) {
        const auto every = std::chrono::milliseconds(std::max(lockStaleMs / 6, 10));
        std::unique_lock guard(mutex);
        while (!wake.wait_for(guard, every, [this] { return stop; }))
            ::futimens(fd, nullptr);
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

// Where a lock file stands for path: beside the file itself once links are followed, so that
// every path to one file takes one lock.
std::string LockName(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string name = std::string(real) + ".lock";
        std::free(real);
        return name;
    }
    // Not there yet: beside it in its real folder.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        std::string name = std::string(real) + "/" + path.substr(slash + 1) + ".lock";
        std::free(real);
        return name;
    }
    return path + ".lock";
}

} // namespace

struct FileLock::Impl {
    std::string path;
    std::string name;
    int fd = -1;
    int error = 0;
    bool tookOver = false;
    std::unique_ptr<Refresher> refresher;

    void TakeOverAbandoned();
};

void FileLock::Impl::TakeOverAbandoned() {
    if (!Look(name).abandoned)
        return;
    // Two copies must not both remove it: the later one would remove the new lock of the other.
    const std::string guardName = name + ".rmlock";
    int guard = -1;
    if (MakeLockFile(guardName, guard) != 0) {
        // One that a copy killed meanwhile left goes the way of an abandoned lock.
        const LockLook stuck = Look(guardName);
        if (stuck.abandoned)
            RemoveLooked(guardName, stuck);
        return;
    }
    const LockLook look = Look(name);
    if (look.abandoned && RemoveLooked(name, look)) {
        tookOver = true;
        // What its owner was writing goes too, however fresh: it was never put in place.
        if (look.owner.pid > 0)
            RemoveCopies(path, OwnerTag(look.owner.pid, look.owner.bootId), -1);
    }
    ::unlink(guardName.c_str());
    ::close(guard);
}

FileLock::FileLock(const std::string& path) : d(std::make_unique<Impl>()) {
    d->path = path;
    d->name = LockName(path);
}

FileLock::~FileLock() {
    if (d->fd < 0)
        return;
    d->refresher.reset();
    // Only while it is still this lock's own: one that took it over keeps its own.
    struct stat mine;
    if (::fstat(d->fd, &mine) == 0) {
        LockLook look;
        look.dev = mine.st_dev;
        look.ino = mine.st_ino;
        RemoveLooked(d->name, look);
    }
    ::close(d->fd);
}

bool FileLock::TryLock() {
    return TryLock(lockWaitMs);
}

bool FileLock::TryLock(int timeoutMs) {
    if (d->fd >= 0)
        return true;
    // A negative time would wait for ever on the window's thread.
    QDeadlineTimer deadline(std::max(timeoutMs, 0));
    for (;;) {
        d->error = MakeLockFile(d->name, d->fd);
        if (d->error == 0) {
            d->refresher = std::make_unique<Refresher>(d->fd);
            return true;
        }
        if (d->error != EEXIST)
            return false;
        const bool tookOverBefore = d->tookOver;
        d->TakeOverAbandoned();
        if (d->tookOver != tookOverBefore)
            continue;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(deadline.remainingTime(), 50)));
    }
}

bool FileLock::TookOver() const {
    return d->tookOver;
}

bool FileLock::Busy() const {
    return d->error == EEXIST;
}
