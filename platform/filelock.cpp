// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filelock.h"
#include "platform/textfile_seams.h"

#include "platform/fileio.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace FileIo;

namespace {

int lockWaitMs = 5000;

} // namespace

void SetLockWait(int ms) {
    lockWaitMs = ms < 0 ? 5000 : ms;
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
           RetryWhileOpenElsewhere([&] { return ::unlink(name.c_str()); });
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
    ::close(fd);
    fd = -1;
    ::unlink(name.c_str());
    return err;
}

// While a lock is held, its file's time is set anew every little while: a change that stalls
// on a slow share keeps its lock. Through the descriptor, so that a lock that was taken over
// meanwhile is never refreshed in the name of its new owner. One thread for all the locks the
// process holds, made with the first and kept to its end: a thread made for each lock cost a
// change more than its lock file did.
class Refresher {
public:
    static Refresher& Shared() {
        static Refresher* const shared = new Refresher;
        return *shared;
    }
    void Add(int fd) {
        const auto interval = std::chrono::milliseconds(std::max(lockStaleMs / 6, 10));
        bool sooner = false;
        {
            std::lock_guard guard(mutex);
            fds.push_back(fd);
            sooner = fds.size() == 1 || interval < every;
            every = interval;
        }
        if (sooner)
            wake.notify_all();
    }
    // Once it returns, the descriptor is not touched again.
    void Remove(int fd) {
        std::lock_guard guard(mutex);
        fds.erase(std::find(fds.begin(), fds.end(), fd));
    }

private:
    Refresher() {
        std::thread([this] { Run(); }).detach();
    }
    void Run() {
        std::unique_lock guard(mutex);
        for (;;) {
            if (fds.empty())
                wake.wait(guard);
            else if (wake.wait_for(guard, every) == std::cv_status::timeout)
                for (const int fd : fds)
                    ::futimens(fd, nullptr);
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<int> fds;
    std::chrono::milliseconds every{0};
};

// Errors of a share that passes in a moment; any other error of making a lock file says that
// none can be made there at all.
bool Passing(int err) {
    return err == EEXIST || err == EIO || err == EBUSY || err == EAGAIN || err == EINTR ||
           err == ESTALE;
}

qint64 AgeMs(const struct timespec& then) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (qint64(now.tv_sec) - then.tv_sec) * 1000 +
           (qint64(now.tv_nsec) - then.tv_nsec) / 1000000;
}

// A FUSE client may make an exclusive create a plain one (smbnetfs does): two workstations
// then both make the lock file. Every file system makes a folder exclusively.
constexpr long FuseMagic = 0x65735546;
bool CreateMayNotBeExclusive(const std::string& folder) {
    struct statfs fs;
    return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == FuseMagic;
}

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
    std::optional<std::string> tookOverFrom;
    // A lock file that could not be removed, told at the release.
    std::string left;
    // Where a create may not be exclusive, a folder beside the lock file, held with it.
    bool useClaim = false;
    bool claimed = false;
    std::string claimName;

    void TakeOverAbandoned();
    bool TakeClaim();
    void ReleaseClaim();
};

bool FileLock::Impl::TakeClaim() {
    if (::mkdir(claimName.c_str(), 0755) == 0)
        return claimed = true;
    error = errno;
    if (error != EEXIST)
        return false;
    // Left by a copy that died holding it: its lock file is abandoned, or there is none and the
    // claim is older than a lock may go unrefreshed. Two copies must not both remove it.
    const auto stale = [this] {
        const LockLook lock = Look(name);
        struct stat st;
        return lock.exists ? lock.abandoned
                           : ::stat(claimName.c_str(), &st) == 0 && AgeMs(st.st_mtim) > lockStaleMs;
    };
    const std::string guard = claimName + ".rm";
    if (stale() && ::mkdir(guard.c_str(), 0755) == 0) {
        if (stale())
            ::rmdir(claimName.c_str());
        ::rmdir(guard.c_str());
    } else if (struct stat st; ::stat(guard.c_str(), &st) == 0 && AgeMs(st.st_mtim) > lockStaleMs) {
        ::rmdir(guard.c_str());
    }
    return false;
}

void FileLock::Impl::ReleaseClaim() {
    if (!claimed)
        return;
    claimed = false;
    if (!RetryWhileOpenElsewhere([this] { return ::rmdir(claimName.c_str()); }) &&
        errno != ENOENT) {
        const std::string why = CouldNot("remove the lock folder " + claimName, errno);
        left = left.empty() ? why : left + "; " + why;
    }
}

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
        tookOverFrom =
            look.owner.pid > 0 ? OwnerTag(look.owner.pid, look.owner.bootId) : std::string();
    }
    // Closed first: a share such as SMB does not delete a file that is still open.
    ::close(guard);
    if (Faulted(WriteStep::Unlock) ||
        !RetryWhileOpenElsewhere([&] { return ::unlink(guardName.c_str()); }))
        left = CouldNot("remove the lock file " + guardName, errno);
}

FileLock::FileLock(const std::string& path) : d(std::make_unique<Impl>()) {
    d->path = path;
    d->name = LockName(path);
    d->claimName = d->name + ".d";
    d->useClaim = CreateMayNotBeExclusive(CopyPlace(d->name).first);
}

FileLock::~FileLock() {
    std::string error;
    Release(error);
}

bool FileLock::Release(std::string& error) {
    if (d->fd >= 0) {
        Refresher::Shared().Remove(d->fd);
        struct stat mine;
        const bool known = ::fstat(d->fd, &mine) == 0;
        // Closed first: a share such as SMB does not delete a file that is still open.
        ::close(d->fd);
        d->fd = -1;
        // Only while it is still this lock's own: one that took it over keeps its own.
        struct stat now;
        if (known && ::stat(d->name.c_str(), &now) == 0 && now.st_dev == mine.st_dev &&
            now.st_ino == mine.st_ino &&
            (Faulted(WriteStep::Unlock) ||
             !RetryWhileOpenElsewhere([&] { return ::unlink(d->name.c_str()); })) &&
            errno != ENOENT) {
            const std::string why = CouldNot("remove the lock file " + d->name, errno);
            d->left = d->left.empty() ? why : why + "; " + d->left;
        }
        d->ReleaseClaim();
    }
    error = std::exchange(d->left, {});
    return error.empty();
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
        if (!d->useClaim || d->claimed || d->TakeClaim()) {
            d->error = MakeLockFile(d->name, d->fd);
            if (d->error == 0) {
                Refresher::Shared().Add(d->fd);
                return true;
            }
            const bool tookOverBefore = d->tookOverFrom.has_value();
            if (d->error == EEXIST)
                d->TakeOverAbandoned();
            if (d->tookOverFrom.has_value() != tookOverBefore)
                continue;
            // Others get their turn at the claim while this one waits.
            d->ReleaseClaim();
        }
        if (!Passing(d->error))
            return false;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(deadline.remainingTime(), 50)));
    }
}

std::optional<std::string> FileLock::TookOverFrom() const {
    return d->tookOverFrom;
}

bool FileLock::Busy() const {
    return d->error != 0 && Passing(d->error);
}
