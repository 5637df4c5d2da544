// SPDX-License-Identifier: GPL-3.0-or-later
// The dose ranges file's reading, on any bytes:
// - bytes that are no ranges file are refused whole; otherwise every row of data is either used
//   or told, never both, and each usable row is the one found for its drug and species, by the
//   index as by a look at every row;
// - a drug's rows given back unchanged, or written anew, read back as they were, and the rows
//   of every other drug stay as they were.
#include "check.h"
#include "drugs/ranges.h"
#include "platform/strings.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Described = std::tuple<size_t, std::string, std::string, std::string, bool>;

Described Describe(const DoseRange& row) {
    const auto number = [](const std::optional<float>& v) {
        return v ? FormatFloat("##0.######", *v) : std::string("-");
    };
    return {row.category,
            row.drug,
            row.species,
            number(row.lowest) + " " + number(row.highest) + " " + number(row.limit) + " " +
                number(row.most) + " " + row.note,
            row.never};
}

// The usable rows of every drug but one, as they read.
std::multiset<Described> Others(const RangeTable& table, size_t category, const std::string& drug) {
    std::multiset<Described> rows;
    for (const DoseRange& row : table.Rows())
        if (row.category != category || !SameButCase(row.drug, drug))
            rows.insert(Describe(row));
    return rows;
}

std::vector<std::string> Texts(const std::vector<RangeCells>& rows) {
    std::vector<std::string> texts;
    for (const RangeCells& row : rows)
        for (const std::string& cell : row.cells)
            texts.push_back(std::string(Trimmed(cell)));
    return texts;
}

void RoundTrip(const RangeTable& table, const DoseRange& some, bool fresh) {
    std::vector<RangeCells> rows = table.CellsOf(some.category, some.drug);
    CHECK(!rows.empty());
    if (fresh)
        for (RangeCells& row : rows)
            row.origin = -1;
    std::string error;
    const auto bytes = table.WithRows(some.category, some.drug, rows, error);
    if (!bytes) {
        // Only texts that Windows-1252 cannot hold, or a quote never closed, stop a change.
        CHECK(!error.empty());
        return;
    }
    RangeTable again;
    CHECK(again.Parse(*bytes));
    CHECK(Texts(again.CellsOf(some.category, some.drug)) == Texts(rows));
    CHECK(Others(again, some.category, some.drug) == Others(table, some.category, some.drug));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetDecimalSeparator('.');
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RangeTable table;
    if (!table.Parse(bytes)) {
        CHECK(!table.Refusal().empty());
        CHECK(table.Rows().empty());
        return 0;
    }

    std::multiset<int> used, told;
    for (const DoseRange& row : table.Rows())
        used.insert(row.line);
    for (const RangeProblem& problem : table.Problems())
        if (problem.leftOut)
            told.insert(problem.line);
    for (const int line : table.DataLines())
        CHECK(used.count(line) + told.count(line) == 1);

    for (const DoseRange& row : table.Rows()) {
        CHECK(table.Find(row.category, row.drug, row.species) ==
              table.FindByScan(row.category, row.drug, row.species));
        CHECK(table.Find(row.category, row.drug, "") ==
              table.FindByScan(row.category, row.drug, ""));
        if (!row.species.empty())
            CHECK(table.Find(row.category, row.drug, row.species) == &row);
    }

    if (!table.Rows().empty()) {
        RoundTrip(table, table.Rows().front(), false);
        RoundTrip(table, table.Rows().back(), true);
    }
    return 0;
}
