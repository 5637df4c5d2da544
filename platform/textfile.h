// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

// A text stream that reads a file with the program's text-mode rules: CR bytes are dropped, a
// byte 26 (Ctrl-Z) ends the data and a UTF-8 byte-order mark at the very start is skipped (one
// anywhere else is part of its line). The whole file is read into memory at open, so a reader
// can also ask where in the raw bytes it stands (for edits that keep every other byte as it
// was); the edits themselves go through SafeReplace.
class TextFile {
public:
    TextFile();
    ~TextFile(); // closes without reporting
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Modes: "rt" read; "rt+" read, the file must be writable. The file must exist. "rt+" fails
    // on a read-only file (owner-write bit clear), even for root.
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
    // The data ends earlier than the file's rules say: what lies from end on is no line.
    void EndDataAt(size_t end);

    // False where it was not open; LastError() then tells so.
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
