// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

// The window logic's texts are byte strings; Qt's are QStrings. Every crossing goes through here.

// The bytes of a text as the screen shows them, in UTF-8: every valid UTF-8 sequence as it
// is, every other byte read as Windows-1252 (the code page a file written on Windows holds).
std::string ToUtf8(const std::string& bytes);
// Whether the bytes are valid UTF-8 throughout.
bool IsUtf8(std::string_view bytes);
// A UTF-8 text in Windows-1252; nullopt where that code page cannot hold a character of it.
std::optional<std::string> ToCp1252(const std::string& utf8);
// The same text as the screen shows them but for case ("morphine", "Morphine"). Both built, so
// that a test holds them to one answer: the plain comparison, and the one a scan of many names
// asks, which tells most pairs apart by their first characters where these are ASCII (no other
// character folds to one of them differently).
bool SameButCasePlain(std::string_view a, std::string_view b);
bool SameButCase(std::string_view a, std::string_view b);
// Bytes below 128 only: the same text in every 8-bit encoding and in UTF-8.
bool IsAscii(std::string_view bytes);

// A text shows as ToUtf8 reads it; what the user types comes back in the locale's 8-bit encoding.
QString ToQString(const std::string& s);
std::string FromQString(const QString& s);
