// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QTimer>

#include <string>

// Tells when a file changes on disk: written, removed, or replaced by a rename (as a safe
// replace does, by this program or another copy of it). Changes that come close together are
// told once, a short while after the last of them, and never later than a second after the
// first. The kernel tells of changes made through this machine; one made by another machine on
// a share it does not, so while the window that owns the watch is shown the file is also looked
// at every couple of seconds.
class TFileWatch : public QObject {
    Q_OBJECT
public:
    explicit TFileWatch(QObject* owner);
    void SetFileName(const std::string& path);
    // How long the watch waits for quiet after a change; tests shorten it.
    void SetDelay(int ms);
    // The file as it is now was changed by its watcher's own hand: nothing to tell of it.
    void Acknowledge();
    // Only the looks every couple of seconds, as for a change made on another machine; tests.
    void IgnoreKernelEvents();

    TNotifyEvent OnChange;

private:
    void Changed();
    void KernelEvent();
    void Look();
    void Rewatch();
    // What tells one state of the file from another: the folder changes for other files too.
    std::string Signature() const;
    // The file's first and last bytes, for where its size and times cannot tell a change.
    QByteArray Ends() const;
    bool Recent() const;

    QFileSystemWatcher watcher;
    QTimer quiet;
    QElapsedTimer pending;
    // Watching starts a moment after it is asked for, not while the window is being built.
    QTimer arm;
    QTimer poll;
    bool kernelEvents = true;
    QString file;
    std::string seen;
    QByteArray seenEnds;
};
