// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sysutils.h"

#include "platform/digits.h"
#include "platform/errortexts.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace {

// Converts between decimal text and floating-point numbers, and narrows or divides such numbers
// with exceptions in place of infinity or NaN. Reading goes through ParseDecimal, which turns text
// into digits and a power of ten. Writing with a pattern or as plain text goes through Expand and
// RoundTo, whose digits FormatFloat and FloatToStr lay out; FormatSingle reads its own text back
// to check it. Reader and writers share this separator, so text must be read under the one it was
// written with.
char separator = '.';

// The number's first 18 significant digits, correctly rounded: value = 0.d1d2... * 10^(exponent+1).
struct Expansion {
    std::string digits;
    int exponent = 0;
};

// Takes a finite magnitude without sign. Digits are picked by position, skipping the point at
// index 1 whatever character the process locale makes it: 1234.5 prints as 1.2345...e+03 and gives
// 12345 followed by 13 zeros, exponent 3.
Expansion Expand(long double magnitude) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17Le", magnitude);
    const std::string text(buffer);
    Expansion result;
    result.digits = text.substr(0, 1) + text.substr(2, 17);
    result.exponent = std::atoi(text.c_str() + text.find('e') + 1);
    return result;
}

// Keeps the first `count` digits, halves away from zero; a carry out of the first digit adds a
// leading 1 and raises the exponent.
void RoundTo(Expansion& e, int count) {
    if (count >= static_cast<int>(e.digits.size()))
        return;
    // Below zero places the value is under a tenth of the last place kept, so it rounds to
    // nothing. At exactly 0 the first digit still decides: 0.06 to one decimal carries into a lone
    // 1 with exponent -1, which is 0.1.
    if (count < 0) {
        e.digits.clear();
        return;
    }
    const bool up = e.digits[count] >= '5';
    e.digits.resize(count);
    if (!up)
        return;
    int i = count - 1;
    // 9.996 kept to three digits runs through here as 999, becomes 000, then 1000 with exponent 1:
    // one digit more than asked for, still the right value.
    while (i >= 0 && e.digits[i] == '9')
        e.digits[i--] = '0';
    if (i >= 0) {
        ++e.digits[i];
    } else {
        e.digits.insert(e.digits.begin(), '1');
        ++e.exponent;
    }
}

std::string NonFinite(long double value) {
    // NaN is asked for first: it compares false with 0 and would otherwise be named INF.
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

} // namespace

char DecimalSeparator() {
    return separator;
}

void SetDecimalSeparator(char c) {
    separator = c;
}

void LoadDecimalSeparatorFromLocale() {
    const QString point = QLocale::system().decimalPoint();
    // The separator is a single char, so a sign outside ASCII or longer than one unit falls back
    // to the point.
    if (point.size() == 1 && point[0].unicode() > 0 && point[0].unicode() < 128)
        separator = static_cast<char>(point[0].unicode());
    else
        separator = '.';
}

namespace {

// A number as StrToFloat's grammar reads it: its value is mantissa × 10^exponent.
struct Decimal {
    bool negative = false;
    std::string mantissa; // digits only, maybe none
    long long exponent = 0;
};

// Accepts spaces, a sign, digits with at most one separator, an exponent and spaces again;
// anything else gives no value. Digits after the separator join the mantissa and lower the
// exponent: with a point, -1.50e3 becomes negative, 150 and -2 + 3 = 1.
std::optional<Decimal> ParseDecimal(const std::string& s) {
    const size_t n = s.size();
    size_t i = 0;
    while (i < n && s[i] == ' ')
        ++i;
    Decimal d;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        d.negative = s[i++] == '-';
    bool seenSeparator = false;
    while (i < n && IsDigit(s[i]))
        d.mantissa += s[i++];
    if (i < n && s[i] == separator) {
        seenSeparator = true;
        ++i;
        while (i < n && IsDigit(s[i])) {
            d.mantissa += s[i++];
            --d.exponent;
        }
    }
    // A separator without digits passes with an empty mantissa, which callers take as zero; an
    // empty text or a bare sign does not.
    if (d.mantissa.empty() && !seenSeparator)
        return std::nullopt;
    // An E with no digits after it adds nothing: 1E reads as 1.
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            negativeExponent = s[i++] == '-';
        long long written = 0;
        // Saturating keeps the sum finite; far beyond any range it no longer matters.
        for (; i < n && IsDigit(s[i]); ++i)
            written = std::min(written * 10 + (s[i] - '0'), 1000000000000LL);
        d.exponent += negativeExponent ? -written : written;
    }
    while (i < n && s[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;
    return d;
}

} // namespace

long double StrToFloat(const std::string& s) {
    // strtold is handed only digits and an exponent, never a separator, so the process locale
    // (which QApplication sets from the environment) cannot change how it reads.
    const std::optional<Decimal> d = ParseDecimal(s);
    const auto fail = [&s]() {
        return EConvertError("'" + s + "' is not a valid floating point value");
    };
    if (!d)
        throw fail();
    if (d->mantissa.empty())
        return d->negative ? -0.0L : 0.0L;
    const std::string plain = d->mantissa + "e" + std::to_string(d->exponent);
    const long double value = std::strtold(plain.c_str(), nullptr);
    // Only a value too large is refused; one too small for the type comes back as zero or close to
    // it.
    if (std::isinf(value))
        throw fail();
    return d->negative ? -value : value;
}

// Works on the digits alone, never through floating point, so none are lost to rounding. Gives an
// empty text for what is no number or would be longer than longest. 1.50e3 is 150 with exponent 1,
// then 15 with exponent 2, and comes out as 1500.
std::string PlainDecimal(const std::string& text, size_t longest) {
    std::optional<Decimal> d = ParseDecimal(text);
    if (!d)
        return "";
    std::string& digits = d->mantissa;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    const size_t last = digits.find_last_not_of('0');
    const size_t trailing = last == std::string::npos ? 0 : digits.size() - last - 1;
    digits.resize(digits.size() - trailing);
    // Every form of zero ends here, and its sign is dropped.
    if (digits.empty())
        return "0";
    d->exponent += static_cast<long long>(trailing);
    // How many digits stand before the separator; 0 or less: none, and that many zeros after it.
    const long long count = static_cast<long long>(digits.size());
    const long long whole = count + d->exponent;
    // The length is worked out before the text is built, as a short input such as 1e1000000000
    // would otherwise ask for a billion zeros. For 0.025, digits 25 and exponent -3, whole is -1
    // and the size 2 + 1 + 2 = 5.
    const long long size = (d->negative ? 1 : 0) + (d->exponent >= 0 ? whole
                                                    : whole > 0      ? count + 1
                                                                     : 2 - whole + count);
    if (size > static_cast<long long>(longest))
        return "";
    std::string plain = d->negative ? "-" : "";
    if (d->exponent >= 0)
        plain += digits + std::string(static_cast<size_t>(d->exponent), '0');
    else if (whole > 0)
        plain += digits.substr(0, static_cast<size_t>(whole)) + separator +
                 digits.substr(static_cast<size_t>(whole));
    else
        plain +=
            std::string("0") + separator + std::string(static_cast<size_t>(-whole), '0') + digits;
    return plain.size() <= longest ? plain : "";
}

// The pattern's point is a point whatever the separator, and its # before the point do not limit
// the digits. A 0 just before the point asks for a zero where the integer part is empty: 0.5 is
// 0.5 with 0.## but .5 with #.##.
std::string FormatFloat(const std::string& pattern, long double value) {
    const size_t point = pattern.find('.');
    const std::string whole = pattern.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : pattern.substr(point + 1);
    const size_t zero = whole.find('0');
    if (whole.find_first_not_of("#0") != std::string::npos ||
        (zero != std::string::npos && zero != whole.size() - 1) ||
        fraction.find_first_not_of('#') != std::string::npos)
        throw Exception("'" + pattern + "' is not a valid number pattern");
    const bool zeroPlace = zero != std::string::npos;
    const int decimals = static_cast<int>(fraction.size());

    // From 1e18 on, the integer part has more digits than Expand yields.
    if (!std::isfinite(value) || std::fabs(value) >= 1e18L)
        return FloatToStr(value);

    const std::string zeroText = zeroPlace ? "0" : "";
    if (value == 0)
        return zeroText;
    Expansion e = Expand(std::fabs(value));
    RoundTo(e, e.exponent + 1 + decimals);
    // Returning before the sign is written keeps -0.004 with two decimals from becoming -0.
    if (e.digits.empty() || e.digits.find_first_not_of('0') == std::string::npos)
        return zeroText;

    // Digits of |value| * 10^decimals, now an integer.
    std::string scaled = e.digits;
    // Counted anew, since a carry in RoundTo may have raised the exponent: 9.996 with two decimals
    // is now 1000 with exponent 1, length 4, and ends as 10.
    const int length = e.exponent + 1 + decimals;
    if (length > static_cast<int>(scaled.size()))
        scaled.append(length - scaled.size(), '0');
    // Leading zeros fill the decimals: 0.05 with two of them has the single digit 5, which becomes
    // 05.
    if (static_cast<int>(scaled.size()) < decimals)
        scaled.insert(0, decimals - scaled.size(), '0');
    std::string integerPart = scaled.substr(0, scaled.size() - decimals);
    std::string fractionPart = scaled.substr(scaled.size() - decimals);
    const size_t lastDigit = fractionPart.find_last_not_of('0');
    fractionPart.resize(lastDigit == std::string::npos ? 0 : lastDigit + 1);
    const size_t firstDigit = integerPart.find_first_not_of('0');
    integerPart = firstDigit == std::string::npos ? zeroText : integerPart.substr(firstDigit);

    std::string text = value < 0 ? "-" : "";
    text += integerPart;
    if (!fractionPart.empty())
        text += separator + fractionPart;
    return text;
}

// Prefers the pattern's text, but only if it reads back as the same float: 0.001 under 0.## would
// be 0, so it is written as 0.001 instead.
std::string FormatSingle(const std::string& pattern, float value) {
    // As a field reads it: through double precision into single.
    const auto readsBack = [value](const std::string& text) {
        try {
            return ToSingle(ToDouble(StrToFloat(text))) == value;
        } catch (const EConvertError&) {
            return false;
        }
    };
    std::string text = FormatFloat(pattern, value);
    // An E shows that FormatFloat handed a large value to FloatToStr; such a value is written out
    // in full below.
    if (text.find('E') == std::string::npos && readsBack(text))
        return text;
    // Room for the longest case: a sign, 39 integer digits, the separator and 112 decimals make
    // 153 characters.
    char buffer[160];
    const auto fixed = [&](std::optional<int> decimals) {
        const auto written =
            decimals ? std::to_chars(buffer, std::end(buffer), value, std::chars_format::fixed,
                                     *decimals)
                     : std::to_chars(buffer, std::end(buffer), value, std::chars_format::fixed);
        std::string out(buffer, written.ptr);
        std::replace(out.begin(), out.end(), '.', separator);
        return out;
    };
    // The shortest digits that give the value back when read straight into single precision;
    // the field's way through double precision may need one more on a rare tie.
    text = fixed(std::nullopt);
    const size_t point = text.find(separator);
    int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    while (!readsBack(text) && decimals < 112)
        text = fixed(++decimals);
    return text;
}

// Keeps 15 significant digits and drops trailing zeros, so values that differ only beyond those
// digits get the same text.
std::string FloatToStr(long double value) {
    if (!std::isfinite(value))
        return NonFinite(value);
    if (value == 0)
        return "0";
    Expansion e = Expand(std::fabs(value));
    RoundTo(e, 15);
    const size_t last = e.digits.find_last_not_of('0');
    e.digits.resize(last + 1);

    std::string text = value < 0 ? "-" : "";
    const std::string& d = e.digits;
    // Tested after rounding, which may move a value across the limit: 999999999999999.9 rounds up
    // to exponent 15 and is written 1E15. At the low end 0.00012 stays plain, while 0.000012
    // becomes 1.2E-5.
    if (e.exponent >= -4 && e.exponent < 15) {
        if (e.exponent < 0) {
            text += "0";
            text += separator;
            text.append(-e.exponent - 1, '0');
            text += d;
        } else {
            const size_t integerDigits = e.exponent + 1;
            if (d.size() <= integerDigits) {
                text += d;
                text.append(integerDigits - d.size(), '0');
            } else {
                text += d.substr(0, integerDigits);
                text += separator;
                text += d.substr(integerDigits);
            }
        }
        return text;
    }
    text += d[0];
    if (d.size() > 1) {
        text += separator;
        text += d.substr(1);
    }
    text += "E";
    text += std::to_string(e.exponent);
    return text;
}

float ToSingle(long double value) {
    if (std::isnan(value))
        throw EInvalidOp(InvalidOpText);
    // Halfway between FLT_MAX and 2^128: from here on, rounding to nearest gives infinity.
    static const long double limit =
        std::ldexp(1.0L, FLT_MAX_EXP) - std::ldexp(1.0L, FLT_MAX_EXP - FLT_MANT_DIG - 1);
    // Infinity is caught here too, while a value between FLT_MAX and the limit still rounds down
    // to FLT_MAX.
    if (std::fabs(value) >= limit)
        throw EOverflow(OverflowText);
    return static_cast<float>(value);
}

double ToDouble(long double value) {
    if (std::isnan(value))
        throw EInvalidOp(InvalidOpText);
    if (std::isinf(value))
        throw EOverflow(OverflowText);
    // Where long double has no more range than double, a finite value cannot overflow, and
    // 2^DBL_MAX_EXP could not be represented for the limit.
    if constexpr (LDBL_MAX_EXP > DBL_MAX_EXP) {
        static const long double limit =
            std::ldexp(1.0L, DBL_MAX_EXP) - std::ldexp(1.0L, DBL_MAX_EXP - DBL_MANT_DIG - 1);
        if (std::fabs(value) >= limit)
            throw EOverflow(OverflowText);
    }
    return static_cast<double>(value);
}

long double Divide(long double dividend, long double divisor) {
    if (!std::isfinite(dividend) || !std::isfinite(divisor))
        throw EInvalidOp(InvalidOpText);
    if (divisor == 0) {
        // Zero by zero has no defined result, so it counts as invalid and not as a division by
        // zero.
        if (dividend == 0)
            throw EInvalidOp(InvalidOpText);
        throw EZeroDivide("Floating point division by zero");
    }
    const long double quotient = dividend / divisor;
    // Finite operands can still overflow, as a huge dividend over a tiny divisor does.
    if (std::isinf(quotient))
        throw EOverflow(OverflowText);
    return quotient;
}
