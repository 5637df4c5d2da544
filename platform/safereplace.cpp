// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/safereplace.h"

#include "platform/fileio.h"

#include <QRandomGenerator>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <span>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace FileIo;

namespace {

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
    out.clear();
    // Asked first by one name: some shares (SMB through FUSE) answer a listing with an I/O
    // error, and drop their connection for seconds, where they keep no attributes at all.
    if (get(AccessListName, nullptr, 0) < 0 && errno == ENOTSUP)
        return true;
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
    if (Faulted(WriteStep::Rename) ||
        !RetryWhileOpenElsewhere([&] { return ::rename(copy.c_str(), target.path.c_str()); })) {
        error = CouldNot("put the new copy in place of " + path, errno);
        ::unlink(copy.c_str());
        return false;
    }
    SyncFolder(CopyPlace(target.path).first);
    return true;
}

} // namespace

bool SafeReplace(const std::string& path, std::initializer_list<std::string_view> pieces,
                 std::string& error, const std::function<void()>& beforeCommit) {
    Target target;
    std::string copy;
    if (!ResolveTarget(path, target, error) || !WriteSiblingCopy(path, target, pieces, copy, error))
        return false;
    if (beforeCommit)
        beforeCommit();
    return CommitCopy(path, target, copy, error);
}

bool SafeReplace(const std::string& path, std::initializer_list<std::string_view> pieces,
                 std::string& error) {
    return SafeReplace(path, pieces, error, {});
}

bool SafeReplace(const std::string& path, const std::string& bytes, std::string& error) {
    return SafeReplace(path, {std::string_view(bytes)}, error);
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

} // namespace

void RemoveStaleCopies(const std::string& path, const std::optional<std::string>& tookOverFrom) {
    if (tookOverFrom && !tookOverFrom->empty())
        RemoveCopies(path, *tookOverFrom, -1);
    RemoveCopies(path, {}, tookOverFrom ? lockStaleMs / 1000 : StaleCopySeconds);
}

bool WriteAll(int fd, std::string_view bytes) {
    return WriteFully(fd, bytes.data(), bytes.size());
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

namespace {

// Closes descriptors of removed files, whose last close frees their blocks, and of kept ones
// whose pages it gives back first. Started at the first one, never stopped: the system closes
// what is left when the program ends.
class Closer {
public:
    static Closer& Shared() {
        static Closer* const shared = new Closer;
        return *shared;
    }
    void Add(int fd, bool giveBackPages) {
        {
            std::lock_guard guard(mutex);
            fds.push_back({fd, giveBackPages});
        }
        wake.notify_one();
    }

private:
    Closer() {
        std::thread([this] { Run(); }).detach();
    }
    void Run() {
        std::unique_lock guard(mutex);
        for (;;) {
            wake.wait(guard, [this] { return !fds.empty(); });
            const std::vector<Closing> closing = std::move(fds);
            fds.clear();
            guard.unlock();
            for (const Closing& file : closing) {
                if (file.giveBackPages)
                    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(file.fd);
            }
            guard.lock();
        }
    }

    struct Closing {
        int fd;
        bool giveBackPages;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Closing> fds;
};

} // namespace

bool RemoveSoon(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (::unlink(path.c_str()) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        errno = err;
        return false;
    }
    if (fd >= 0)
        Closer::Shared().Add(fd, false);
    return true;
}

void NotReadSoon(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0)
        Closer::Shared().Add(fd, true);
}
