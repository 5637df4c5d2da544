// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filewatch.h"

#include <QDateTime>
#include <QFileInfo>

TFileWatch::TFileWatch(QObject* owner) : QObject(owner) {
    quiet.setSingleShot(true);
    quiet.setInterval(300);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &TFileWatch::Changed);
    // A file replaced by a rename is another file: only its folder sees it come.
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &TFileWatch::Changed);
    arm.setSingleShot(true);
    arm.setInterval(200);
    // A change made before the watch began is told all the same.
    connect(&arm, &QTimer::timeout, this, [this] {
        Rewatch();
        if (Signature() != seen)
            Changed();
    });
    connect(&quiet, &QTimer::timeout, this, [this] {
        Rewatch();
        const QString now = Signature();
        if (now == seen)
            return;
        seen = now;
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
    file = QFileInfo(ToQString(path)).absoluteFilePath();
    seen = Signature();
    arm.start();
}

void TFileWatch::SetDelay(int ms) {
    quiet.setInterval(ms);
}

void TFileWatch::Acknowledge() {
    seen = Signature();
}

void TFileWatch::Changed() {
    quiet.start();
}

QString TFileWatch::Signature() const {
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    const auto ns = [](const QDateTime& time) { return QString::number(time.toMSecsSinceEpoch()); };
    return QString::number(info.size()) + " " + ns(info.lastModified()) + " " +
           ns(info.metadataChangeTime()) + " " + ns(info.birthTime());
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
