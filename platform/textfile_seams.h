// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Only for tests (and the fuzz targets): faults and waits that no user can bring about.

#include <functional>

// Makes one step of SafeReplace, or the removal of a lock file, fail as if the system had
// refused it.
enum class WriteStep { Create, Permissions, Write, Sync, Close, Rename, Unlock };
void SetWriteFault(std::function<bool(WriteStep)> shouldFail);

// How long FileLock::TryLock() waits for another copy; negative sets the 5 s back.
void SetLockWait(int ms);
// How long a lock file may go without being refreshed before another copy takes it over;
// negative sets the 30 s back.
void SetLockStaleTime(int ms);
