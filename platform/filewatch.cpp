// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filewatch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <QCryptographicHash>

#include <algorithm>
#include <cstdlib>

namespace {

// A change on another machine is listed within 5 s: a look, then the quiet wait.
constexpr int PollMs = 2000;
// However the changes keep coming, they are told this long after the first at the latest.
constexpr int LongestWaitMs = 1000;
// Times as coarse as a share may keep them (FAT keeps two seconds): a file changed this
// recently may change again without its size or times telling.
constexpr qint64 TimeGrainMs = 3000;
// Of each end of the file, enough for the whole of a practice's list of a few hundred drugs.
constexpr qint64 SumBytes = 64 * 1024;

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
        const QString now = Signature();
        if (now == seen && (!Recent() || Sum() == seenSum))
            return;
        seen = now;
        seenSum = Sum();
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
    seenSum = Sum();
    arm.start();
}

void TFileWatch::SetDelay(int ms) {
    quiet.setInterval(ms);
}

void TFileWatch::Acknowledge() {
    seen = Signature();
    seenSum = Sum();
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
    if (Signature() != seen || (Recent() && Sum() != seenSum))
        Changed();
}

QString TFileWatch::Signature() const {
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    const auto ns = [](const QDateTime& time) { return QString::number(time.toMSecsSinceEpoch()); };
    return QString::number(info.size()) + " " + ns(info.lastModified()) + " " +
           ns(info.metadataChangeTime()) + " " + ns(info.birthTime());
}

bool TFileWatch::Recent() const {
    const QFileInfo info(file);
    return info.exists() &&
           std::abs(info.lastModified().msecsTo(QDateTime::currentDateTime())) < TimeGrainMs;
}

QByteArray TFileWatch::Sum() const {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash sum(QCryptographicHash::Md5);
    sum.addData(in.read(SumBytes));
    if (in.size() > 2 * SumBytes)
        in.seek(in.size() - SumBytes);
    sum.addData(in.read(SumBytes));
    return sum.result();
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
