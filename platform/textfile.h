// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

// A line as TextFile::ReadLine gives it, mostly without a copy: text is the line without its
// line feed, in the file's raw bytes (valid while the file stays open) or, for a line with a
// CR inside, in room. Not copyable, as text may point into its own room.
struct TextLine {
    std::string_view text;
    bool ended = false; // it came with its line feed
    std::string room;

    TextLine() = default;
    TextLine(const TextLine&) = delete;
    TextLine& operator=(const TextLine&) = delete;

    size_t Size() const { return text.size() + (ended ? 1 : 0); }
    // The same characters as a line the string ReadLine gives.
    bool Is(std::string_view line) const {
        return line.size() == Size() && line.substr(0, text.size()) == text &&
               (!ended || line.back() == '\n');
    }
    std::string Full() const { return ended ? std::string(text) + '\n' : std::string(text); }
};

// A text stream over a file with the program's text-mode rules: on reading, CR bytes are
// dropped, a byte 26 (Ctrl-Z) ends the data and a UTF-8 byte-order mark is skipped; on writing,
// each LF goes out as CR LF. The whole file is read into memory at open, so a reader can also ask
// where in the raw bytes it stands (for edits that keep every other byte as it was).
class TextFile {
public:
    TextFile();
    ~TextFile(); // closes without reporting
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Modes: "rt" read; "rt+" read and update (the file must exist and be writable);
    // "at+" append and read (a missing file is created); "rt+a" the same on a file that must
    // exist; "w" create or empty, then write.
    // A writing mode fails on a read-only file (owner-write bit clear), even for root.
    bool Open(const std::string& path, const std::string& mode);
    bool IsOpen() const;

    // The next line up to and including its LF, at most maxChars characters with the LF
    // counted; a longer line comes in pieces. False at the end of the data.
    bool ReadLine(std::string& line, size_t maxChars);
    bool ReadLine(TextLine& line, size_t maxChars);

    // Raw bytes as they were at open, where the data starts in them (past a UTF-8 byte-order
    // mark, which is no part of the first line) and ends (at a Ctrl-Z or the file's end), and
    // the raw offset just past what ReadLine has returned so far.
    const std::string& RawBytes() const;
    size_t DataStart() const;
    size_t DataEnd() const;
    size_t RawPos() const;
    // Reads again from the first line.
    void Rewind();

    // Text written in "at+", "rt+a" or "w" mode; LF becomes CR LF. Kept in memory until Close.
    void Write(const std::string& text);

    // Writes what was buffered, checks every write and syncs. In an append mode a failure
    // truncates the file back to its length at open, so the file is as it was; text that
    // would land behind a Ctrl-Z goes in before it instead, so readers see it.
    // Returns false on any failure; LastError() then tells why.
    bool Close();
    const std::string& LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

bool FileExists(const std::string& path);
// Owner-write bit clear: the program never writes such a file.
bool IsReadOnlyFile(const std::string& path);
// The access test for reading and writing: an existing regular file, readable, not read-only.
bool CanReadAndWrite(const std::string& path);
// Creates an empty file; fails, changing nothing, when anything exists at the path.
bool CreateNewFile(const std::string& path);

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

// Removes the new copies of path that a killed SafeReplace left behind: files of its naming
// pattern beside the file, older than five minutes, or older than the lock's stale time when
// tookOver (the lock was taken over from a copy that died; what that copy was writing went
// with its lock). Only under the lock, where no other copy writes one.
void RemoveStaleCopies(const std::string& path, bool tookOver);

// An exclusive lock between running copies of the program: a lock file beside the file that
// path leads to once links are followed, so that every path to one file takes one lock. It
// names its owner (process, host name, machine id, boot id), and its owner sets its time anew
// every few seconds while it holds it. It is taken over at once only from a process that is
// provably gone on this very machine in this run of it; from any other owner only when it has
// not been refreshed for 30 s (a copy on another machine sharing the folder, one that died
// before it wrote its owner). Where the file system passes locks, one that a running copy
// holds is never taken.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock(); // releases
    // Waits up to the lock wait, or up to timeoutMs, for the lock.
    bool TryLock();
    bool TryLock(int timeoutMs);
    // After a TryLock that took the lock: true when it took it over from an abandoned one.
    bool TookOver() const;
    // After a failed TryLock: true when another running copy holds the lock, false when no
    // lock file can be made there at all (a read-only folder, say).
    bool Busy() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
