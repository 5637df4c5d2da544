// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>
#include <string_view>

// The program's exceptions carry the exact texts a user reads in the error box.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

class EConvertError : public Exception {
    using Exception::Exception;
};
class EMathError : public Exception {
    using Exception::Exception;
};
class EZeroDivide : public EMathError {
    using EMathError::EMathError;
};
class EInvalidOp : public EMathError {
    using EMathError::EMathError;
};
class EOverflow : public EMathError {
    using EMathError::EMathError;
};
class EListError : public Exception {
    using Exception::Exception;
};
class EFOpenError : public Exception {
    using Exception::Exception;
};
class ERegistryException : public Exception {
    using Exception::Exception;
};
class EFormError : public Exception {
    using Exception::Exception;
};
// The quiet exception: it ends the event handler that raised it, and nobody is told.
class EAbort : public Exception {
    using Exception::Exception;
};
[[noreturn]] void Abort();

// True when a folder exists at the path.
bool DirectoryExists(const std::string& path);

// Drops leading and trailing bytes of value 32 or less.
std::string Trim(const std::string& s);
// The same without a copy.
std::string_view Trimmed(std::string_view s);

// Optional blanks, optional sign, decimal digits (or $/0x hex); anything else, or a value outside
// the int range, raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const std::string& s);
std::string IntToStr(long long value);

// The locale's decimal separator, shared by the parser and both formatters.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
// Takes the separator from the user's locale; '.' when the locale's is not one plain byte.
void LoadDecimalSeparatorFromLocale();

// Exact decimal parser: blanks, sign, digits, separator, digits, exponent, blanks.
// Raises EConvertError "'%s' is not a valid floating point value".
long double StrToFloat(const std::string& s);
// The same number written out in plain decimals: no blanks, no '+', no exponent, no leading or
// trailing zeros, the locale's separator ("+25e-4 " as 0.0025). Empty where StrToFloat would not
// read the text, or where the plain text would be longer than longest.
std::string PlainDecimal(const std::string& text, size_t longest);

// Patterns of '#' places, at most one '0' place before the '.', and '#' places after it:
// "##0.##", "###.###", "##0.###".
std::string FormatFloat(const std::string& pattern, long double value);

// A single-precision value as FormatFloat writes it under the pattern where that text reads back
// as the same value, else with the fewest decimals that do: fixed notation, never an exponent,
// a leading zero before the separator.
std::string FormatSingle(const std::string& pattern, float value);

// General format, 15 significant digits.
std::string FloatToStr(long double value);

// Checked narrowing: EOverflow "Floating point overflow" when the value does not fit.
float ToSingle(long double value);
double ToDouble(long double value);

// Checked division: EZeroDivide "Floating point division by zero", 0/0 EInvalidOp
// "Invalid floating point operation"; an infinite or NaN operand raises EInvalidOp too.
long double Divide(long double dividend, long double divisor);
