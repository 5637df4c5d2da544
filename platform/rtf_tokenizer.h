// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/digits.h"

#include <algorithm>
#include <string_view>

namespace rtf {

constexpr long long MaxParameter = 1'000'000'000;

inline bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct Token {
    enum class Kind { Text, Word, Symbol, Byte, Binary };
    Kind kind;
    std::string_view text = {}; // Text: a run of plain bytes; Word: the name; Binary: the data
    bool hasParameter = false;
    int parameter = 0;
    char byte = 0; // Symbol: the character after the backslash; Byte: the value of \'hh
};

// Splits the data into groups and tokens for a handler with OnGroupOpen(), OnGroupClose(),
// OnToken(Token) and Finished(). It knows no word's meaning except \bin's: the raw data that
// follows may hold any byte, braces included. Line ends outside a control mean nothing and are
// dropped here.
template <typename Handler> class Tokenizer {
public:
    Tokenizer(std::string_view bytes, Handler& target) : data(bytes), handler(target) {}

    void Run() {
        while (pos < data.size() && !handler.Finished()) {
            const size_t start = pos++;
            switch (data[start]) {
            case '{':
                handler.OnGroupOpen();
                break;
            case '}':
                handler.OnGroupClose();
                break;
            case '\\':
                Control();
                break;
            case '\r':
            case '\n':
                break;
            default:
                Text(start);
                break;
            }
        }
    }

private:
    bool AtEnd() const { return pos >= data.size(); }

    void Text(size_t start) {
        pos = std::min(data.find_first_of("{}\\\r\n", start), data.size());
        handler.OnToken({Token::Kind::Text, data.substr(start, pos - start)});
    }

    void Control() {
        if (AtEnd())
            return;
        const char c = data[pos];
        if (IsLetter(c)) {
            ControlWord();
        } else if (c == '\'') {
            ++pos;
            EscapedByte();
        } else {
            ++pos;
            handler.OnToken({.kind = Token::Kind::Symbol, .byte = c});
        }
    }

    // An escape cut short yields no token at all.
    void EscapedByte() {
        int value = 0;
        int digits = 0;
        while (digits < 2 && !AtEnd() && HexValue(data[pos]) >= 0) {
            value = value * 16 + HexValue(data[pos++]);
            ++digits;
        }
        if (digits == 2)
            handler.OnToken({.kind = Token::Kind::Byte, .byte = static_cast<char>(value)});
    }

    void ControlWord() {
        const size_t start = pos;
        while (!AtEnd() && IsLetter(data[pos]))
            ++pos;
        Token token{Token::Kind::Word, data.substr(start, pos - start)};
        ReadParameter(token);
        if (!AtEnd() && data[pos] == ' ')
            ++pos;
        if (token.text == "bin") {
            const size_t length = token.hasParameter ? std::max(token.parameter, 0) : 0;
            token.text = data.substr(pos, std::min(length, data.size() - pos));
            pos += token.text.size();
            token.kind = Token::Kind::Binary;
        }
        handler.OnToken(token);
    }

    void ReadParameter(Token& token) {
        bool negative = false;
        if (pos + 1 < data.size() && data[pos] == '-' && IsDigit(data[pos + 1])) {
            negative = true;
            ++pos;
        }
        long long value = 0;
        while (!AtEnd() && IsDigit(data[pos])) {
            token.hasParameter = true;
            value = std::min(value * 10 + (data[pos++] - '0'), MaxParameter);
        }
        token.parameter = static_cast<int>(negative ? -value : value);
    }

    std::string_view data;
    size_t pos = 0;
    Handler& handler;
};

} // namespace rtf
