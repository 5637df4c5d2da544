// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filewatch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A change on another machine is listed within 5 s: a look, then the quiet wait.
constexpr int PollMs = 2000;
// However the changes keep coming, they are told this long after the first at the latest.
constexpr int LongestWaitMs = 1000;
// Times as coarse as a share may keep them (FAT keeps two seconds): a file changed this
// recently may change again without its size or times telling.
constexpr qint64 TimeGrainMs = 3000;
// Of each end of the file, enough for the whole of a practice's list of a few hundred drugs.
constexpr qint64 EndBytes = 64 * 1024;

} // namespace

TFileWatch::TFileWatch(QObject* owner) : QObject(owner) {
    quiet.setSingleShot(true);
    quiet.setInterval(300);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &TFileWatch::KernelEvent);
    // A file replaced by a rename is another file: only its folder sees it come.
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &TFileWatch::KernelEvent);
    arm.setSingleShot(true);
    arm.setInterval(200);
    // A change made before the watch began is told all the same.
    connect(&arm, &QTimer::timeout, this, [this] {
        Rewatch();
        if (Signature() != seen)
            Changed();
        poll.start();
    });
    poll.setInterval(PollMs);
    connect(&poll, &QTimer::timeout, this, &TFileWatch::Look);
    connect(&quiet, &QTimer::timeout, this, [this] {
        Rewatch();
        const std::string now = Signature();
        if (now == seen && (!Recent() || Ends() == seenEnds))
            return;
        seen = now;
        seenEnds = Ends();
        if (OnChange)
            Dispatch([this] { OnChange(nullptr); });
    });
}

void TFileWatch::SetFileName(const std::string& path) {
    if (!watcher.files().isEmpty())
        watcher.removePaths(watcher.files());
    if (!watcher.directories().isEmpty())
        watcher.removePaths(watcher.directories());
    quiet.stop();
    poll.stop();
    file = QFileInfo(ToQString(path)).absoluteFilePath();
    seen = Signature();
    seenEnds = Ends();
    arm.start();
}

void TFileWatch::SetDelay(int ms) {
    quiet.setInterval(ms);
}

void TFileWatch::Acknowledge() {
    seen = Signature();
    seenEnds = Ends();
}

void TFileWatch::IgnoreKernelEvents() {
    kernelEvents = false;
}

void TFileWatch::Changed() {
    if (!quiet.isActive())
        pending.start();
    const qint64 left = std::max<qint64>(quiet.interval(), LongestWaitMs) - pending.elapsed();
    quiet.start(static_cast<int>(std::clamp<qint64>(left, 0, quiet.interval())));
}

// The folder tells of every file in it; only a change of this one counts.
void TFileWatch::KernelEvent() {
    if (kernelEvents && (quiet.isActive() || Signature() != seen))
        Changed();
}

// Hidden or minimized, the window shows no list to follow the file.
void TFileWatch::Look() {
    const auto* window = qobject_cast<const QWidget*>(parent());
    if (quiet.isActive() || (window && (!window->isVisible() || window->isMinimized())))
        return;
    if (Signature() != seen || (Recent() && Ends() != seenEnds))
        Changed();
}

// Asked of the system directly: it is asked for every change in the folder, and a change of the
// file itself is followed by asking it again.
std::string TFileWatch::Signature() const {
    struct statx st;
    if (::statx(AT_FDCWD, QFile::encodeName(file).constData(), AT_STATX_SYNC_AS_STAT,
                STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME, &st) != 0)
        return {};
    const auto time = [](const struct statx_timestamp& t) {
        return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
    };
    return std::to_string(st.stx_size) + " " + time(st.stx_mtime) + " " + time(st.stx_ctime) + " " +
           (st.stx_mask & STATX_BTIME ? time(st.stx_btime) : std::string());
}

bool TFileWatch::Recent() const {
    const QFileInfo info(file);
    return info.exists() &&
           std::abs(info.lastModified().msecsTo(QDateTime::currentDateTime())) < TimeGrainMs;
}

// The bytes themselves: comparing them costs less than a sum of them would.
QByteArray TFileWatch::Ends() const {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray ends = in.read(EndBytes);
    if (in.size() > 2 * EndBytes)
        in.seek(in.size() - EndBytes);
    ends += in.read(EndBytes);
    return ends;
}

void TFileWatch::Rewatch() {
    if (file.isEmpty())
        return;
    if (QFileInfo::exists(file) && !watcher.files().contains(file))
        watcher.addPath(file);
    const QString folder = QFileInfo(file).absolutePath();
    if (!watcher.directories().contains(folder))
        watcher.addPath(folder);
}
