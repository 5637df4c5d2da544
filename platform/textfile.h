// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linescan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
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

// What tells one state of a file from another without reading it: which file it is, its size
// and its times, to the nanosecond where the file system keeps them. A safe replace makes
// another file, and a change in place moves the times.
struct FileSignature {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0, changed = 0; // nanoseconds
    bool operator==(const FileSignature&) const = default;
};

// A text stream that reads a file with the program's text-mode rules: CR bytes are dropped, a
// byte 26 (Ctrl-Z) ends the data and a UTF-8 byte-order mark at the very start is skipped (one
// anywhere else is part of its line). The whole file is read into memory at open, so a reader
// can also ask where in the raw bytes it stands (for edits that keep every other byte as it
// was); the edits themselves go through SafeReplace.
class TextFile {
public:
    TextFile() = default;
    ~TextFile(); // closes without reporting
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Modes: "rt" read; "rt+" read, the file must be writable. The file must exist. "rt+" fails
    // on a read-only file (owner-write bit clear), even for root.
    bool Open(const std::string& path, const std::string& mode);
    // Bytes known without reading them, as a change just wrote them to a file whose signature
    // it then took: read as Open would read that file.
    void OpenBytes(std::string bytes, const FileSignature& signature);
    bool IsOpen() const { return open; }
    // The file's as it was when its bytes were read.
    const FileSignature& Signature() const { return signature; }

    // The next line up to and including its LF, at most maxChars characters with the LF
    // counted; a longer line comes in pieces. False at the end of the data.
    bool ReadLine(std::string& line, size_t maxChars);
    bool ReadLine(TextLine& line, size_t maxChars);

    // Raw bytes as they were at open, where the data starts in them (past a UTF-8 byte-order
    // mark, which is no part of the first line) and ends (at a Ctrl-Z or the file's end), and
    // the raw offset just past what ReadLine has returned so far.
    const std::string& RawBytes() const { return raw; }
    size_t DataStart() const { return dataStart; }
    size_t DataEnd() const { return dataEnd; }
    size_t RawPos() const { return pos; }
    // Reads again from the first line.
    void Rewind() { pos = dataStart; }
    // Reads on from where a line began, as an earlier reading found it.
    void SeekTo(size_t rawPos) { pos = std::clamp(rawPos, dataStart, dataEnd); }
    // The data ends earlier than the file's rules say: what lies from end on is no line.
    void EndDataAt(size_t end);

    // The raw bytes, taken out of the stream, which is closed then: for an edit of a large
    // file without a copy of it.
    std::string TakeBytes();
    // False where it was not open; LastError() then tells so.
    bool Close();
    const std::string& LastError() const { return error; }

private:
    bool open = false;
    std::string raw;
    size_t dataStart = 0;
    size_t dataEnd = 0;
    size_t pos = 0;
    std::string error;
    FileSignature signature;

    // Where the data starts and ends in the raw bytes, by the text-mode rules.
    void FindData();
    // The line where it holds no CR but the one before its LF, or a piece of one; false, having
    // read nothing, where it may hold another (the general way then reads it).
    bool PlainLine(size_t maxChars, std::string_view& text, bool& ended);
    bool ReadLineWithCr(TextLine& line, size_t maxChars);
};

// A scan of the whole file asks for every line: the usual one, which ends in LF or CR LF
// within the limit, comes straight from the bytes read, without a call.
inline bool TextFile::ReadLine(TextLine& line, size_t maxChars) {
    if (open && pos < dataEnd && maxChars > 0) {
        const char* const first = raw.data() + pos;
        const size_t reach = std::min(dataEnd - pos, maxChars);
        const size_t end = FirstBreak(std::string_view(first, reach));
        if (end < reach) {
            const size_t skip = first[end] == '\n'                          ? 1
                                : end + 1 < reach && first[end + 1] == '\n' ? 2
                                                                            : 0;
            if (skip != 0) {
                line.text = std::string_view(first, end);
                line.ended = true;
                pos += end + skip;
                return true;
            }
        }
    }
    return ReadLineWithCr(line, maxChars);
}

bool FileExists(const std::string& path);
// Nothing where nothing can be asked of the path; asked afresh, not from a share's cache.
std::optional<FileSignature> SignatureOf(const std::string& path);
// Owner-write bit clear: the program never writes such a file.
bool IsReadOnlyFile(const std::string& path);
// The access test for reading and writing: an existing regular file, readable, not read-only.
bool CanReadAndWrite(const std::string& path);
// Creates an empty file; fails, changing nothing, when anything exists at the path.
bool CreateNewFile(const std::string& path);
// Every byte of a file, as it is, into bytes; false where it cannot be read, errno saying why.
bool ReadWholeFile(const std::string& path, std::string& bytes);
