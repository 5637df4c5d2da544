// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/strings.h"

#include <algorithm>
#include <cctype>

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 where none starts there.
size_t Utf8Length(std::string_view s, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + length > s.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    return length;
}

// Windows-1252 at 0x80..0x9F; its five unassigned bytes read as the control characters of
// the same number, as Windows reads them.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char16_t c) {
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

} // namespace

bool IsUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8Length(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::optional<std::string> ToCp1252(const std::string& utf8) {
    std::string out;
    for (const char32_t c : QString::fromStdString(utf8).toStdU32String()) {
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            out += static_cast<char>(c);
            continue;
        }
        const auto* at = std::find(std::begin(Cp1252High), std::end(Cp1252High), c);
        // The five unassigned bytes read as control characters, which no name holds.
        if (at == std::end(Cp1252High) || *at == char16_t(0x80 + (at - Cp1252High)))
            return std::nullopt;
        out += static_cast<char>(0x80 + (at - Cp1252High));
    }
    return out;
}

// Over a start that is ASCII in both, each byte is a character of its own, folded alike by both
// ways: two ASCII characters apart there are apart whatever follows, and only a text that goes
// beyond ASCII needs the plain way. A list's names mostly differ early.
bool SameButCase(std::string_view a, std::string_view b) {
    const auto folded = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x >= 128 || y >= 128)
            return SameButCasePlain(a, b);
        if (folded(x) != folded(y))
            return false;
    }
    if (a.size() == b.size())
        return true;
    return !IsAscii((a.size() > b.size() ? a : b).substr(common)) && SameButCasePlain(a, b);
}

bool SameButCasePlain(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b))
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    return ToQString(std::string(a)).compare(ToQString(std::string(b)), Qt::CaseInsensitive) == 0;
}

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 128; });
}

std::string ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        if (const size_t length = Utf8Length(bytes, i)) {
            out.append(bytes, i, length);
            i += length;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(bytes[i++]);
        AppendUtf8(out, b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

QString ToQString(const std::string& s) {
    return QString::fromStdString(ToUtf8(s));
}

std::string FromQString(const QString& s) {
    return s.toLocal8Bit().toStdString();
}
