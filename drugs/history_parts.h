// SPDX-License-Identifier: GPL-3.0-or-later
// What the history's comparisons share with the rest of it; for drugs/history*.cpp alone.
#pragma once

#include "drugs/history.h"
#include "drugs/ratefile.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HistoryParts {

// A record's texts as a change compares them: views into the file's bytes, which its reading
// keeps.
struct Record {
    size_t category = 0;
    std::string_view name, mgPerKg, mgPerMl;
};

struct Records {
    std::unique_ptr<RateFile> file = std::make_unique<RateFile>();
    std::deque<std::string> apart; // a line with a CR inside, which the scan reads into room
    std::vector<Record> list;
};

// The records of a file that cannot be read as a drug list: none.
Records RecordsIn(const std::string& path);
std::vector<DrugChange> Compare(const std::vector<Record>& older, const std::vector<Record>& newer);
std::string Header(size_t category);

} // namespace HistoryParts
