// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Texts of errors raised from more than one place, word for word as the user reads them.

inline constexpr char InvalidOpText[] = "Invalid floating point operation";
inline constexpr char OverflowText[] = "Floating point overflow";

// The name as it was given, so the user recognises it.
inline std::string CannotOpenFileText(const std::string& name) {
    return "Cannot open file " + name;
}
