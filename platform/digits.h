// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ASCII only: the <cctype> functions follow the process locale, which QApplication sets from the
// environment, and file formats do not change with it.

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// -1 when c is not a hexadecimal digit.
constexpr int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
