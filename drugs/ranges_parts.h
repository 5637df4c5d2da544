// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the ranges file's reading, its writing and its words share; only drugs/ranges*.cpp
// include it.

#include "drugs/ranges.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RangeParts {

constexpr char CtrlZ = 26;

// The cells of the record that starts at pos, unquoted, in the file's own bytes, into cells
// (whose room is used again); pos and line move past it. A cell in double quotes may hold tabs,
// quotes (doubled) and line breaks; a quote that is never closed is a character like any other,
// so the rest of the file still reads, and unclosed tells of it.
void SplitRecord(std::string_view data, size_t& pos, int& line, std::vector<std::string>& cells,
                 bool* unclosed = nullptr);
char AsciiLower(char c);
bool SameWord(std::string_view a, std::string_view b);
std::string Quoted(std::string_view text);
// A number as the window writes it: the locale's separator, no trailing zeros.
std::string Amount(long double value);
std::string SpeciesName(const std::string& species);
// "0.2–0.5 mg/kg", "at least 0.2 mg/kg", "up to 0.5 mg/kg"; empty where neither is set.
std::string RangeWords(const DoseRange& row);
// The cells from Species on, read into a row; why they cannot be used, or nothing.
std::string ReadValues(const std::array<std::string_view, RangeFormat::EditedColumns>& cells,
                       DoseRange& row);

} // namespace RangeParts
