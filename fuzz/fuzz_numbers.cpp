// SPDX-License-Identifier: GPL-3.0-or-later
// The number parser and the formatters: whatever a field holds is either refused with the
// conversion error or read as a number, and every text written for a number reads back
// within half a unit of its last place; a value for the data file reads back exactly.
#include "check.h"
#include "platform/sysutils.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

long double ReadBack(const std::string& text) {
    if (text.empty()) // a pattern without a 0 place writes zero as nothing
        return 0;
    try {
        return StrToFloat(text);
    } catch (const EConvertError&) {
        std::fprintf(stderr, "written text does not read back: '%s'\n", text.c_str());
        std::abort();
    }
}

// Only the sign, digits and one separator, no trailing zeros after it, at most `decimals` of
// them.
void CheckShape(const std::string& text, int decimals) {
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t point = text.find(DecimalSeparator());
    CHECK(text.find_first_not_of("0123456789", start) == point);
    if (point != std::string::npos) {
        CHECK(text.size() - point - 1 <= static_cast<size_t>(decimals));
        CHECK(text.size() > point + 1 && text.back() != '0');
    }
}

void CheckPattern(const char* pattern, int decimals, long double value) {
    const std::string text = FormatFloat(pattern, value);
    const long double back = ReadBack(text);
    const long double magnitude = std::fabs(value);
    if (magnitude >= 1e18L) {
        CHECK(text.find('E') != std::string::npos);
        return;
    }
    CheckShape(text, decimals);
    // Half a unit of the last place, and what the 18 digits kept of the value may add.
    const long double limit = 0.5L * std::pow(10.0L, -decimals) + 1e-17L * magnitude;
    CHECK(std::fabs(back - value) <= limit);
}

void CheckGeneral(long double value) {
    const std::string text = FloatToStr(value);
    const long double back = ReadBack(text);
    const long double magnitude = std::fabs(value);
    if (magnitude == 0) {
        CHECK(text == "0");
        return;
    }
    // Half a unit of the 15th significant digit, as a share of the value, so that it cannot
    // underflow; reading back a denormal may round by half its spacing.
    const long double exponent = std::floor(std::log10(magnitude));
    const long double share = 0.5e-14L * std::pow(10.0L, exponent - std::log10(magnitude));
    const long double limit =
        magnitude * (share + 1e-17L) + std::numeric_limits<long double>::denorm_min();
    CHECK(std::fabs(back - value) <= limit);
}

// Written out in plain decimals, a number is the very same number.
void CheckPlain(const std::string& text, long double value) {
    const std::string plain = PlainDecimal(text, 400);
    if (plain.empty())
        return;
    CHECK(plain.find_first_of("eE+ ") == std::string::npos);
    const long double back = ReadBack(plain);
    CHECK(back == value || (std::isnan(back) && std::isnan(value)));
}

// A value as a field reads it, written for the data file: digits and one separator, never an
// exponent, that read back as the very same single-precision value.
void CheckSingle(long double value) {
    float single;
    try {
        single = ToSingle(ToDouble(value));
    } catch (const EMathError&) {
        return;
    }
    const std::string text = FormatSingle("##0.###", single);
    CHECK(text.find('E') == std::string::npos);
    CHECK(ToSingle(ToDouble(ReadBack(text))) == single);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size == 0)
        return 0;
    SetDecimalSeparator(data[0] & 1 ? ',' : '.');
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    try {
        const int n = StrToInt(text);
        CHECK(StrToInt(IntToStr(n)) == n);
    } catch (const EConvertError&) {
    }

    long double value;
    try {
        value = StrToFloat(text);
    } catch (const EConvertError&) {
        return 0;
    }
    CHECK(std::isfinite(value));
    CheckPattern("##0.##", 2, value);
    CheckPattern("###.###", 3, value);
    CheckPattern("##0.###", 3, value);
    CheckGeneral(value);
    CheckSingle(value);
    CheckPlain(text, value);
    return 0;
}
