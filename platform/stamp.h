// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>

// When and where something happened that goes on record: the moment, the workstation and the
// user logged in on it.
struct Stamp {
    long long ms = 0;        // since the epoch
    std::string time;        // ISO 8601 in local time with its offset: 2025-03-04T10:11:12+01:00
    std::string shownTime;   // as paper shows it: 2025-03-04 10:11
    std::string workstation; // the host name
    std::string user;        // the login name
};
// Now, by the system's clock (or a test's).
Stamp StampNow();
// The same moment with its zone, for what prints the time itself.
QDateTime StampClock();

// A moment as a file's name holds it, in UTC, sorting as it follows in time:
// 20250304T091112.123Z. None where the text is no such name.
std::string FileTime(long long ms);
std::optional<long long> FromFileTime(std::string_view text);
// The same through Qt's parser, slower: the twin FromFileTime is held to.
std::optional<long long> FromFileTimePlain(std::string_view text);
// A moment as a list shows it, in local time: 2025-03-04 10:11:12.
std::string ShownTime(long long ms);
