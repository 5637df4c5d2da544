// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

// An exclusive lock between running copies of the program: a lock file beside the file that
// path leads to once links are followed, so that every path to one file takes one lock. It
// names its owner (process, host name, machine id, boot id), and its owner sets its time anew
// every few seconds while it holds it. It is taken over at once only from a process that is
// provably gone on this very machine in this run of it; from any other owner only when it has
// not been refreshed for 30 s (a copy on another machine sharing the folder, one that died
// before it wrote its owner). Where the file system passes locks, one that a running copy
// holds is never taken. On a FUSE file system, whose client may not create a file exclusively,
// a folder beside it (<lock>.d), which is made exclusively everywhere, is held with the lock.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock(); // releases, telling no one
    // Closes and removes the lock file. False where a lock file of this lock's (its own, or the
    // guard of a take-over) could not be removed: error then says which and why, as it stays
    // in the way of other copies until it is stale.
    bool Release(std::string& error);
    // Waits up to the lock wait, or up to timeoutMs, for the lock.
    bool TryLock();
    bool TryLock(int timeoutMs);
    // After a TryLock that took the lock: where it took it over from an abandoned one, the mark
    // its owner gave its new copies of the file (empty where the lock named no owner), so that
    // what that owner was writing can go; nothing where no lock was taken over.
    std::optional<std::string> TookOverFrom() const;
    // After a failed TryLock: true when another running copy holds the lock, false when no
    // lock file can be made there at all (a read-only folder, say).
    bool Busy() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
