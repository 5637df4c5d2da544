#include "platform/textfile.h"
#include "platform/textfile_seams.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <system_error>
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
    const auto* lf = static_cast<const char*>(std::memchr(first, '\n', reach));
    size_t end = lf ? static_cast<size_t>(lf - first) : reach;
    size_t skip = 1;
    if (const auto* cr = static_cast<const char*>(std::memchr(first, '\r', end))) {
        // Only a CR right before the LF leaves the line plain.
        if (cr + 1 != lf)
            return false;
        end -= 1;
        skip = 2;
    }
    ended = lf != nullptr;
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

// The old file's permission bits, and its owner where the system lets us; a brand-new file
// keeps the bits the umask gave it.
bool MatchOldFile(int fd, const Target& target) {
    struct stat mine;
    if (::fstat(fd, &mine) != 0)
        return false;
    mode_t bits = mine.st_mode & 07777;
    if (target.exists) {
        bits = target.old.st_mode & 07777;
        if ((mine.st_uid != target.old.st_uid || mine.st_gid != target.old.st_gid) &&
            ::fchown(fd, target.old.st_uid, target.old.st_gid) != 0) {
            // Only root may give the copy away; the bits below still match.
        }
    }
    return !Faulted(WriteStep::Permissions) && ::fchmod(fd, bits) == 0;
}

// The new copy beside the target, whole and on disk; on failure it is gone again.
bool WriteSiblingCopy(const std::string& path, const Target& target,
                      std::span<const std::string_view> pieces, std::string& copy,
                      std::string& error) {
    const auto [folder, copyName] = CopyPlace(target.path);
    int fd = CreateExclusively(folder + copyName, copy);
    if (fd < 0) {
        error = CouldNot("create the new copy of " + path, errno);
        return false;
    }
    std::string failed;
    if (!MatchOldFile(fd, target))
        failed = "set the permissions of the new copy of " + path;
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

void RemoveStaleCopies(const std::string& path, bool evenFresh) {
    std::string target, error;
    if (!FollowLink(path, target, error))
        return;
    const auto [folder, copyName] = CopyPlace(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != copyName.size() + CopySuffixLength || name.rfind(copyName, 0) != 0 ||
            name.find_first_not_of(CopySuffixChars, copyName.size()) != std::string::npos)
            continue;
        const std::string copy = folder + name;
        struct stat st;
        if (::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (evenFresh || now - st.st_mtime > StaleCopySeconds))
            ::unlink(copy.c_str());
    }
    ::closedir(dir);
}

namespace {

int lockWaitMs = 5000;

// A lock file is written right after it is made; one still without its owner after this long
// was left by a copy killed in between.
constexpr qint64 OwnerlessLockMs = 3000;
// Well above the longest change, so that a slow change on another host is never taken over.
constexpr qint64 OtherHostLockMs = 30000;

} // namespace

void SetLockWait(int ms) {
    lockWaitMs = ms < 0 ? 5000 : ms;
}

struct FileLock::Impl {
    explicit Impl(const QString& name) : name(name), lock(name) {}
    QString name;
    QLockFile lock;
    bool tookOver = false;

    bool Abandoned() const;
    void TakeOverAbandoned();
};

// Reads the owner as QLockFile writes it: pid, program, host name, host id, boot id. Ages are
// by the file's time; a time in the future counts as fresh.
bool FileLock::Impl::Abandoned() const {
    const QFileInfo info(name);
    if (!info.exists())
        return false;
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTimeUtc());
    QFile file(name);
    const QList<QByteArray> lines =
        file.open(QIODevice::ReadOnly) ? file.read(4096).split('\n') : QList<QByteArray>();
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return age > OwnerlessLockMs;

    const QByteArray host = lines.value(2);
    const QByteArray hostId = lines.value(3);
    const QByteArray bootId = lines.value(4);
    bool sameHost = host.isEmpty() || QString::fromUtf8(host) == QSysInfo::machineHostName();
    const QByteArray ourHostId = QSysInfo::machineUniqueId();
    if (!hostId.isEmpty() && !ourHostId.isEmpty())
        sameHost = hostId == ourHostId;
    if (!sameHost)
        return age > OtherHostLockMs;
    if (!bootId.isEmpty() && bootId != QSysInfo::bootUniqueId())
        return true;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void FileLock::Impl::TakeOverAbandoned() {
    if (!Abandoned())
        return;
    // Two copies must not both remove it: the later one would remove the new lock of the other.
    QLockFile guard(name + ".rmlock");
    if (guard.tryLock(0) && Abandoned() && lock.removeStaleLockFile())
        tookOver = true;
}

FileLock::FileLock(const std::string& path)
    : d(std::make_unique<Impl>(QFile::decodeName(QByteArray::fromStdString(path + ".lock")))) {
    // Only a lock whose process is gone is stale to QLockFile itself, however old it is; the
    // other abandoned locks are told apart above.
    d->lock.setStaleLockTime(0);
}

FileLock::~FileLock() = default; // QLockFile unlocks on destruction

bool FileLock::TryLock() {
    return TryLock(lockWaitMs);
}

bool FileLock::TryLock(int timeoutMs) {
    if (d->lock.isLocked())
        return true;
    // A negative time would wait for ever on the window's thread.
    QDeadlineTimer deadline(std::max(timeoutMs, 0));
    for (;;) {
        // Before QLockFile looks, so that a lock of a dead copy is known to be taken over.
        d->TakeOverAbandoned();
        if (d->lock.tryLock(0))
            return true;
        if (d->lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(deadline.remainingTime(), 50)));
    }
}

bool FileLock::TookOver() const {
    return d->tookOver;
}

bool FileLock::Busy() const {
    return d->lock.error() == QLockFile::LockFailedError;
}
