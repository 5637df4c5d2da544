// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fileio.h"
#include "platform/textfile_seams.h"

#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace FileIo {

namespace {

std::function<bool(WriteStep)>& FaultHook() {
    static std::function<bool(WriteStep)> hook;
    return hook;
}

} // namespace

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

std::string CouldNot(const std::string& what, const std::string& reason) {
    return "could not " + what + ": " + reason;
}
std::string CouldNot(const std::string& what, int err) {
    return CouldNot(what, Reason(err));
}

bool RetryWhileOpenElsewhere(const std::function<int()>& call) {
    for (int attempt = 0;; ++attempt) {
        if (call() == 0)
            return true;
        if ((errno != EBUSY && errno != EEXIST) || attempt >= 200)
            return false;
        const int err = errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        errno = err;
    }
}

namespace {

// All size bytes through the call, which writes those from done on; a write of none fails.
template <class Write> bool WriteLoop(size_t size, Write write) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = RetryInterrupted([&] { return write(done); });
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

} // namespace

bool WriteFully(int fd, off_t offset, const char* data, size_t size) {
    return WriteLoop(size, [&](size_t done) {
        return ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    });
}

bool WriteFully(int fd, const char* data, size_t size) {
    return WriteLoop(size, [&](size_t done) { return ::write(fd, data + done, size - done); });
}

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

bool SyncStep(int fd) {
    if (Faulted(WriteStep::Sync))
        return false;
    return RetryInterrupted([fd] { return ::fsync(fd); }) == 0;
}

namespace {

// A name as long as a name may be still gets its copies: of a shorter start of it, with room
// for the dots, an owner's mark and a suffix.
constexpr size_t LongestName = 255;
constexpr size_t CopyNameRoom = 1 + 1 + 20 + 1 + 1 + 6;

} // namespace

std::pair<std::string, std::string> CopyPlace(const std::string& target) {
    const size_t slash = target.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t nameLength = target.size() - nameStart;
    // Cut where no character of UTF-8 is cut.
    if (nameLength > LongestName - CopyNameRoom) {
        nameLength = LongestName - CopyNameRoom;
        while (nameLength > 0 &&
               (static_cast<unsigned char>(target[nameStart + nameLength]) & 0xC0) == 0x80)
            --nameLength;
    }
    // Appended, not joined with +: GCC 12 warns falsely of overlapping copies on the joins.
    std::string copyName = ".";
    copyName.append(target, nameStart, nameLength).append(".");
    return {slash == std::string::npos ? "./" : target.substr(0, nameStart), copyName};
}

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

Owner Me() {
    static const QByteArray host = QSysInfo::machineHostName().toUtf8();
    static const QByteArray machineId = QSysInfo::machineUniqueId();
    static const QByteArray bootId = QSysInfo::bootUniqueId();
    // Not kept: a forked child is another owner.
    return {::getpid(), host, machineId, bootId};
}

std::string OwnerTag(qint64 pid, const QByteArray& bootId) {
    std::string tag = std::to_string(pid) + "-";
    for (const char c : bootId.left(8))
        if (std::isxdigit(static_cast<unsigned char>(c)))
            tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tag;
}

// Well above the longest pause between two refreshes of a held lock, on a slow share too.
int lockStaleMs = 30000;

} // namespace FileIo

void SetWriteFault(std::function<bool(WriteStep)> shouldFail) {
    FileIo::FaultHook() = std::move(shouldFail);
}

void SetLockStaleTime(int ms) {
    FileIo::lockStaleMs = ms < 0 ? 30000 : ms;
}
