// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the text stream, the safe replace and the lock share; no other code includes it.

#include "platform/textfile_seams.h"

#include <QByteArray>

#include <cerrno>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

namespace FileIo {

// True where a test made this step fail; errno is then EIO.
bool Faulted(WriteStep step);

std::string Reason(int err);
// Every failure the user reads: "could not <what>: <reason>".
std::string CouldNot(const std::string& what, const std::string& reason);
std::string CouldNot(const std::string& what, int err);

// A system call again while a signal interrupted it. Never for close(): the descriptor is
// gone after an interrupted close, and another thread may already have its number.
template <class Call> auto RetryInterrupted(Call call) {
    decltype(call()) result;
    do
        result = call();
    while (result == -1 && errno == EINTR);
    return result;
}

// A call again for up to two seconds while a share refuses it for a file that another
// workstation has open for a moment (SMB neither removes nor replaces an open file: EBUSY,
// EEXIST). False with errno set where it still fails.
bool RetryWhileOpenElsewhere(const std::function<int()>& call);

// All the bytes at offset, or at the descriptor's place; on through signals, false with errno
// where not.
bool WriteFully(int fd, off_t offset, const char* data, size_t size);
bool WriteFully(int fd, const char* data, size_t size);
// The pieces one after the other from offset; a faulted write still puts half of them out,
// so that callers must really undo.
bool WritePiecesFully(int fd, off_t offset, std::span<const std::string_view> pieces);
bool SyncStep(int fd);

// The folder of a file and the hidden name that each new copy of it starts with.
std::pair<std::string, std::string> CopyPlace(const std::string& target);
// Through a link the file it points to is replaced, so the link stays.
bool FollowLink(const std::string& path, std::string& target, std::string& error);

// The owner of a lock: the process, and the machine and the run of it that the process lives
// in. A clone of a disk image shares the host name and often the machine id, never a boot id.
struct Owner {
    qint64 pid = 0;
    QByteArray host, machineId, bootId;
};
Owner Me();
// The owner's mark in the names of its new copies, so that a copy that takes over its lock
// knows which of them it left.
std::string OwnerTag(qint64 pid, const QByteArray& bootId);

// How long a lock file may go unrefreshed before it counts as abandoned.
extern int lockStaleMs;

} // namespace FileIo
