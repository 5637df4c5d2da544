// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <string>

// Tells when a file changes on disk: written, removed, or replaced by a rename (as a safe
// replace does, by this program or another copy of it). Changes that come close together are
// told once, a short while after the last of them.
class TFileWatch : public QObject {
    Q_OBJECT
public:
    explicit TFileWatch(QObject* owner);
    void SetFileName(const std::string& path);
    // How long the watch waits for quiet after a change; tests shorten it.
    void SetDelay(int ms);
    // The file as it is now was changed by its watcher's own hand: nothing to tell of it.
    void Acknowledge();

    TNotifyEvent OnChange;

private:
    void Changed();
    void Rewatch();
    // What tells one state of the file from another: the folder changes for other files too.
    QString Signature() const;

    QFileSystemWatcher watcher;
    QTimer quiet;
    // Watching starts a moment after it is asked for, not while the window is being built.
    QTimer arm;
    QString file;
    QString seen;
};
