// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// Replaces the whole content of a file: a new file is created exclusively in the same
// folder under a unique name that carries this process's mark, given the old file's access
// rights (permission bits, group, owner where the system lets us, access control list and
// other extended attributes), written, flushed and synced, renamed over the old one, and the
// folder synced. On any failure, also where the access rights cannot all be kept, the new file
// is removed, the old file is left byte for byte as it was and false is returned with error
// set to a sentence saying what failed.
bool SafeReplace(const std::string& path, const std::string& bytes, std::string& error);
// The same with the new content in pieces, written one after the other.
bool SafeReplace(const std::string& path, std::initializer_list<std::string_view> pieces,
                 std::string& error);
// The same with a step that must be done before the new copy takes the file's place; it runs once
// the copy is written and synced, so that its own sync often finds nothing left to write.
bool SafeReplace(const std::string& path, std::initializer_list<std::string_view> pieces,
                 std::string& error, const std::function<void()>& beforeCommit);

// Removes the new copies of path that a killed SafeReplace left behind: files of its naming
// pattern beside the file older than five minutes. After the lock was taken over from a copy
// that died (tookOverFrom, as FileLock tells it), also those older than the lock's stale time,
// and those that copy named with its mark, however fresh: what it was writing went with its
// lock. Only under the lock, where no other copy writes one.
void RemoveStaleCopies(const std::string& path, const std::optional<std::string>& tookOverFrom);

// What the files kept beside the data file are written with: all the bytes at the descriptor's
// place, on through signals (false with errno where not), and a folder synced, so that the names
// made or changed in it are on the disk (false where not).
bool WriteAll(int fd, std::string_view bytes);
bool SyncFolder(const std::string& folder);
// Removes a file whose blocks may take milliseconds to free (a large list's): its name goes at
// once, its blocks on a thread of their own, so nobody waits for them. False with errno where
// the name stays.
bool RemoveSoon(const std::string& path);
// Tells the system a file that was just kept is not read again soon: its pages in memory go
// back, for the next file written to take, rather than stay beside the new file's. That too is
// done on the thread that frees the removed files' blocks.
void NotReadSoon(const std::string& path);
