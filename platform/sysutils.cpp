// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sysutils.h"

#include "platform/digits.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

// Folder check, blank stripping and integer conversion, with no state shared between calls. Failed
// parsing and the quiet stop leave by exceptions; the folder check just answers false.
void Abort() {
    throw EAbort("Operation aborted");
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The result points into the caller's bytes and must not outlive them.
std::string_view Trimmed(std::string_view s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32)
        --last;
    return s.substr(first, last - first);
}

std::string Trim(const std::string& s) {
    return std::string(Trimmed(s));
}

int StrToInt(const std::string& s) {
    const auto fail = [&s]() { return EConvertError("'" + s + "' is not a valid integer value"); };
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty text, or a sign or base prefix with no digit after it, ends here.
    if (i == s.size())
        throw fail();
    long long value = 0;
    for (; i < s.size(); ++i) {
        const int digit = HexValue(s[i]);
        if (digit < 0 || digit >= base)
            throw fail();
        value = value * base + digit;
        // One past INT_MAX passes until the sign is applied: -2147483648 is valid, while
        // 2147483648 fails the range check after the loop. Testing at each digit also keeps a long
        // text from overflowing value.
        if (value > static_cast<long long>(INT_MAX) + 1)
            throw fail();
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        throw fail();
    return static_cast<int>(value);
}

std::string IntToStr(long long value) {
    return std::to_string(value);
}
